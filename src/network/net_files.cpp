// The current network's CALLOUT.NET and CONTACT.NET: reading them in
// pieces into the network's entry, parsing the call-out options, and the
// calling rule.
//
// Every size comes from a file's length (never from a count read out of
// it) and is bounded by one piece; the parse stays inside the bytes read
// and carries what a piece's end cuts off (a number, a quoted text) into
// the next piece.
#include "network/net_files.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/call_info.h"
#include "board/host_files.h"
#include "platform/platform.h"

namespace {

// What a byte of CALLOUT.NET does beyond setting its option bit, if it
// has one; most bytes do nothing at all.
enum Kind : uint8_t {
    K_PASS = 0,
    K_RECORD,
    K_OPEN,
    K_CLOSE,
    K_QUOTE,
};

struct KindTable {
    uint8_t of[256];
    uint8_t flag[256];  // the option bit a byte sets, 0 for most
    uint8_t both[256];  // the two in one byte: the kind above kKindShift
};

constexpr unsigned kKindShift = 5;
constexpr unsigned kFlagBits = (1u << kKindShift) - 1;

struct Option {
    unsigned char byte;
    uint8_t kind;
    uint8_t flag;
};

// The fourteen option characters; & ! ; ^ % and / are recognised but
// change nothing the door uses.
constexpr Option kOptions[] = {
    {'@', K_RECORD, 0},
    {'-', K_PASS, CALLOUT_NOT_DAYTIME},
    {'=', K_PASS, CALLOUT_NOT_WORKDAY},
    {'+', K_PASS, CALLOUT_NEVER},
    {'~', K_PASS, CALLOUT_NEVER_TOO},
    {'(', K_OPEN, 0},
    {')', K_CLOSE, 0},
    {'"', K_QUOTE, 0},
    {'&', K_PASS, 0},
    {';', K_PASS, 0},
    {'!', K_PASS, 0},
    {'^', K_PASS, 0},
    {'%', K_PASS, 0},
    {'/', K_PASS, 0},
};

constexpr KindTable make_kinds() {
    KindTable t{};
    for (const Option& o : kOptions) {
        t.of[o.byte] = o.kind;
        t.flag[o.byte] = o.flag;
        t.both[o.byte] = static_cast<uint8_t>(o.flag | o.kind << kKindShift);
    }
    return t;
}

constexpr KindTable kKinds = make_kinds();

// A quoted text is passed over up to its closing quote, at most this far.
constexpr size_t kQuoteReach = 20;

// Eight bytes at once: a one in each byte, the low 7 bits of each byte.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;

// Eight bytes from p, the first in the lowest bits, whatever the host's
// byte order (compilers make this one load where they can).
inline uint64_t load_word(const unsigned char* p) {
    return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 | static_cast<uint64_t>(p[2]) << 16 |
           static_cast<uint64_t>(p[3]) << 24 | static_cast<uint64_t>(p[4]) << 32 | static_cast<uint64_t>(p[5]) << 40 |
           static_cast<uint64_t>(p[6]) << 48 | static_cast<uint64_t>(p[7]) << 56;
}

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A number as the C library's atoi reads it (white space, a sign,
// digits), fed the bytes of one piece after another.  The value wraps
// instead of overflowing; the callers keep only its low 8 or 16 bits,
// which wrapping leaves exact.
struct NumberRead {
    bool past_blanks;
    bool negative;
    uint32_t value;
};

// Reads on from p; true once the number has ended (at end of a byte that
// cannot belong to it), false when the bytes ran out first.
bool feed_number(NumberRead& n, const unsigned char* p, const unsigned char* end) {
    for (; p < end; ++p) {
        const unsigned char c = *p;
        if (!n.past_blanks) {
            if (is_space(c)) continue;
            n.past_blanks = true;
            if (c == '-' || c == '+') {
                n.negative = c == '-';
                continue;
            }
        }
        const unsigned digit = static_cast<unsigned>(c) - '0';
        if (digit > 9) return true;
        n.value = n.value * 10u + digit;
    }
    return false;
}

uint32_t value_of(const NumberRead& n) { return n.negative ? 0u - n.value : n.value; }

// The value of the 1 to 6 digits that start an 8-byte word (first byte
// lowest); false for a word that starts otherwise or with more digits.
inline bool digits_of_word(uint64_t w, uint32_t* value) {
    // Each byte less '0'.  A borrow can only start at a byte that is no
    // digit, and only spoils the bytes after it, which are not looked at.
    const uint64_t x = w - kOnes * '0';
    // Bit 7 of each byte above 9 (a carry out of one also lands beyond
    // the first such byte only).
    const uint64_t not_digit = (x | (x + kOnes * 0x76)) & (kOnes * 0x80);
    // Bit 7 of the first byte that is no digit: 8 n + 7 after n digits
    // (7 digits and 8 both count as 7).
    const unsigned first = static_cast<unsigned>(__builtin_ctzll(not_digit | 1ull << 63));
    if (first - 15 > 40) return false;
    // The digits moved to the top bytes, zero digits in front of them,
    // then summed pairwise: 8 digits' value in three multiplications.
    uint64_t v = x << (71 - first);
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    *value = static_cast<uint32_t>(v);
    return true;
}

// The value of the 1 or 2 digits that start a word (an hour, nearly
// always) and how many there are; false for a word that starts otherwise
// or with more digits.  Each byte less '0' is exact up to the first that
// is no digit.
inline bool hour_of_word(uint64_t w, unsigned* value, unsigned* length) {
    const uint64_t x = w - kOnes * '0';
    const unsigned first = x & 0xFF, second = (x >> 8) & 0xFF, third = (x >> 16) & 0xFF;
    if (first > 9 || (second <= 9 && third <= 9)) return false;
    *length = second <= 9 ? 2 : 1;
    *value = second <= 9 ? first * 10 + second : first;
    return true;
}

// The number at p: true with its value, or false with what was read of
// it when the bytes end before it does.  A number of 1 to 6 digits that
// starts right away, as nearly all do, is read eight bytes at once.
inline bool read_number(const unsigned char* p, const unsigned char* end, NumberRead* n) {
    *n = NumberRead{false, false, 0};
    if (end - p >= 8 && digits_of_word(load_word(p), &n->value)) return true;
    return feed_number(*n, p, end);
}

int8_t hour_of(uint32_t v) { return static_cast<int8_t>(static_cast<uint8_t>(v & 0xFF)); }

// Bit 7 of each byte of w that equals c, and no other bit.
inline uint64_t bytes_equal(uint64_t w, unsigned char c) {
    uint64_t x = w ^ (kOnes * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The 8 bits of bytes_equal gathered into one byte, first byte lowest.
inline unsigned gather(uint64_t high_bits) {
    return static_cast<unsigned>(((high_bits >> 7) * 0x0102040810204080ull) >> 56);
}

// --- The scan.

// Sixteen bytes compared at once.  The compiler makes this the machine's
// vector compare where it has one, and plain code elsewhere.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

constexpr bool kLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The two halves of a vector, its first byte lowest in the first half.
inline void halves(const Bytes16& v, uint64_t* lo, uint64_t* hi) {
    uint64_t w[2];
    std::memcpy(w, &v, sizeof w);
    *lo = kLittle ? w[0] : __builtin_bswap64(w[0]);
    *hi = kLittle ? w[1] : __builtin_bswap64(w[1]);
}

// The bits set in any byte of the word, folded into one byte.
inline unsigned or_of_bytes(uint64_t x) {
    x |= x >> 32;
    x |= x >> 16;
    x |= x >> 8;
    return static_cast<unsigned>(x & 0xFF);
}

// The next record, window or quote from p on, or end; the option bits of
// the bytes passed over go into *flags.  Sixteen bytes at a time, and no
// branch that depends on where in them the stop lies: the bytes before
// it are kept by masks made from the stop itself.  Always inlined, so
// that its constants and the flags stay in registers across a piece.
__attribute__((always_inline)) inline const unsigned char* next_stop(const unsigned char* p, const unsigned char* end,
                                                                     unsigned* flags) {
    for (; end - p >= 16; p += 16) {
        Bytes16 v;
        std::memcpy(&v, p, sizeof v);
        const Bytes16 paren = v & static_cast<unsigned char>(0xFE);
        const Bytes16 hit = static_cast<Bytes16>((v == '@') | (paren == '(') | (v == '"'));
        const Bytes16 option = (static_cast<Bytes16>(v == '-') & static_cast<unsigned char>(CALLOUT_NOT_DAYTIME)) |
                               (static_cast<Bytes16>(v == '=') & static_cast<unsigned char>(CALLOUT_NOT_WORKDAY)) |
                               (static_cast<Bytes16>(v == '+') & static_cast<unsigned char>(CALLOUT_NEVER)) |
                               (static_cast<Bytes16>(v == '~') & static_cast<unsigned char>(CALLOUT_NEVER_TOO));
        uint64_t h0, h1, o0, o1;
        halves(hit, &h0, &h1);
        halves(option, &o0, &o1);
        if ((h0 | h1) == 0) {
            *flags |= or_of_bytes(o0 | o1);
            continue;
        }
        // The bits below the lowest one set: every byte before the stop
        // (all of a half that has none).
        const uint64_t keep0 = (h0 & (0 - h0)) - 1;
        const uint64_t keep1 = h0 ? 0 : (h1 & (0 - h1)) - 1;
        *flags |= or_of_bytes((o0 & keep0) | (o1 & keep1));
        const uint64_t first = h0 ? h0 : h1;
        return p + (h0 ? 0 : 8) + (__builtin_ctzll(first) >> 3);
    }
    for (; p < end; ++p) {
        *flags |= kKinds.flag[*p];
        if (kKinds.of[*p] != K_PASS) break;
    }
    return p;
}

// The first byte from p on that is not an at sign, or end.
inline const unsigned char* past_at_signs(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        const uint64_t other = load_word(p) ^ (kOnes * '@');
        if (other) return p + ((kLittle ? __builtin_ctzll(other) : __builtin_clzll(other)) >> 3);
        p += 8;
    }
    while (p < end && *p == '@') ++p;
    return p;
}

// Where the scan goes on between the pieces of one file: the record being
// read (options before the first record land in one that is never made),
// and what the end of the last piece cut short (a number, or a quoted
// text).
struct CalloutScan {
    CalloutEntry cur;
    bool open;            // cur is a record of the file
    uint8_t waiting;      // K_RECORD, K_OPEN or K_CLOSE: its number is cut short
    NumberRead number;
    size_t quote_left;    // bytes of a quoted text still to pass over
};

constexpr CalloutEntry kBlank = {0, 0, -1, -1};

void start_scan(CalloutScan& s) {
    s = CalloutScan{};
    s.cur = kBlank;
}

// A sink says where records go: made(e) takes a record once it is
// complete (at the next record or the end of the file), zero_records(n)
// takes n records of node 0 with no options (the inside of a run of at
// signs).

// The number a record, '(' or ')' waited for has come.
inline void number_read(CalloutEntry& e, uint8_t kind, uint32_t value) {
    if (kind == K_RECORD)
        e.node = static_cast<uint16_t>(value);
    else if (kind == K_OPEN)
        e.window_start = hour_of(value);
    else
        e.window_end = hour_of(value);
}

// A number that starts at p, for kind: read now, or left waiting for the
// next piece.
inline void take_number(CalloutScan& s, CalloutEntry& e, uint8_t kind, const unsigned char* p,
                        const unsigned char* end) {
    NumberRead n;
    if (read_number(p, end, &n)) {
        number_read(e, kind, value_of(n));
        return;
    }
    s.number = n;
    s.waiting = kind;
}

// Past a quote at p[-1]: after the next quote within kQuoteReach bytes,
// else after that many (some of which the next piece may hold).  Away
// from the end of the bytes, the quotes of the next 24 bytes are found at
// once.
inline const unsigned char* past_quoted(CalloutScan& s, const unsigned char* p, const unsigned char* end,
                                        size_t reach) {
    if (reach == kQuoteReach && end - p >= 24) {
        uint32_t quotes = gather(bytes_equal(load_word(p), '"')) | gather(bytes_equal(load_word(p + 8), '"')) << 8 |
                          gather(bytes_equal(load_word(p + 16), '"')) << 16;
        // A quote as the last byte within reach resumes where none would.
        constexpr uint32_t kLast = 1u << (kQuoteReach - 1);
        return p + __builtin_ctz((quotes & (kLast - 1)) | kLast) + 1;
    }
    const size_t n = static_cast<size_t>(end - p) < reach ? static_cast<size_t>(end - p) : reach;
    const void* quote = std::memchr(p, '"', n);
    if (!quote) s.quote_left = reach - n;
    return quote ? static_cast<const unsigned char*>(quote) + 1 : p + n;
}

// --- Blocks of 64 bytes.

// Away from the end of a piece the scan takes 64 bytes at a time: a bit
// for each byte that may stop it (a record, a window, an option bit) and
// one for each quote.  The quoted texts are passed over on the quote
// bits, those of a block at once where each closes within reach; then
// the walk goes from stop to stop, lowest first, and never looks at a
// byte that stops nothing.
constexpr size_t kBlock = 64;
// What the walk of a block may look at: the next block's quotes, and a
// number that starts at its last byte.
constexpr size_t kBlockReach = 2 * kBlock;

// Bit i for byte i of a block.
struct Marks {
    uint64_t stops;   // '@', '(', ')', '-', '=', '+', '~', and '*'
    uint64_t quotes;
};

// Two 64-bit words side by side, for the shifts of the transposition.
typedef uint64_t Words2 __attribute__((vector_size(16)));

// The stops but quotes (and, in *quote, the quotes) among sixteen bytes,
// and '*' as well: with it, '(', ')' and '+' are the bytes 0x28 to 0x2B,
// found at once; it sets nothing and is passed over like any byte.
inline Bytes16 stops_among(const Bytes16& v, Bytes16* quote) {
    *quote = static_cast<Bytes16>(v == '"');
    static_assert('(' == 0x28 && ')' == 0x29 && '*' == 0x2A && '+' == 0x2B, "the four bytes of one compare");
    const Bytes16 four = v & static_cast<unsigned char>(0xFC);
    // '-' and '=' differ in 0x10.
    const Bytes16 dash = v | static_cast<unsigned char>(0x10);
    return static_cast<Bytes16>((v == '@') | (four == '(') | (dash == '=') | (v == '~'));
}

// Bytes 8k to 8k + 7 of the block beside bytes 32 + 8k to 32 + 8k + 7
// (each word first byte lowest), their stops put in bit k of each byte
// and their quotes in bit 4 + k.
template <unsigned k>
inline void mark_words(const unsigned char* p, Bytes16* marks) {
    const Words2 w = {load_word(p + 8 * k), load_word(p + 32 + 8 * k)};
    Bytes16 quote;
    const Bytes16 stop = stops_among(reinterpret_cast<const Bytes16&>(w), &quote);
    *marks |= (stop & static_cast<unsigned char>(1u << k)) | (quote & static_cast<unsigned char>(16u << k));
}

// Each word of the marks is then a square of 8 x 8 bits, one byte a row
// (a byte of the block), one bit a column (a kind of mark, four places
// in the block apart).  Turned over on its diagonal, its byte k holds the
// mark of kind k of its 8 bytes, and the words are the masks' halves.
__attribute__((always_inline)) inline Marks marks_of(const unsigned char* p) {
    Bytes16 packed = {};
    mark_words<0>(p, &packed);
    mark_words<1>(p, &packed);
    mark_words<2>(p, &packed);
    mark_words<3>(p, &packed);
    Words2 x = reinterpret_cast<const Words2&>(packed);
    Words2 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x = x ^ t ^ (t << 28);
    constexpr uint64_t kLow32 = 0xFFFFFFFFull;
    return Marks{(x[0] & kLow32) | x[1] << 32, x[0] >> 32 | (x[1] & ~kLow32)};
}

// Bit i set when an odd number of the bits 0 to i of x are: each quote
// of a block with the bytes after it, up to the next quote.
inline uint64_t odd_quotes_below(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// Whether x holds a run of more than kQuoteReach set bits: a quoted text
// that its next quote does not close.
inline bool any_run_past_reach(uint64_t x) {
    static_assert(kQuoteReach == 20, "the runs doubled below add up to 21");
    x &= x >> 1;  // runs of 2 from each bit set
    x &= x >> 2;  // of 4
    x &= x >> 4;  // of 8
    x &= x >> 8;  // of 16
    x &= x >> 5;  // of 21
    return x != 0;
}

// The scan from b while a block and the next lie before end; returns
// where the bytes scanned end, or an at sign followed by another (a run
// of them is the byte-wise scan's).  The record being read is kept in
// plain locals, which stay in registers.
template <class Sink>
__attribute__((always_inline)) inline const unsigned char* scan_blocks(CalloutScan& s, Sink& sink, CalloutEntry& e,
                                                                       unsigned& flags, bool open,
                                                                       const unsigned char* b,
                                                                       const unsigned char* const end) {
    // Until a record is open (what comes before the first one) the bytes
    // are the byte-wise scan's: here every record made is one of the file.
    if (!open || static_cast<size_t>(end - b) < kBlockReach) return b;
    unsigned node = e.node, start = static_cast<uint8_t>(e.window_start), close = static_cast<uint8_t>(e.window_end);
    // The option bits, and above them the kinds of the stops, which the
    // record keeps none of.
    unsigned f = flags;
    Marks m = marks_of(b);
    unsigned skip = 0;  // bytes of the block a quoted text from the last one covers
    const unsigned char* stopped = nullptr;
    for (; static_cast<size_t>(end - b) >= kBlockReach; b += kBlock) {
        Marks next = marks_of(b + kBlock);
        const uint64_t live = ~0ull << skip;
        const uint64_t quotes = m.quotes & live;
        uint64_t stops = m.stops & live;
        skip = 0;
        // While each quoted text closes within reach, a quote closes the
        // one before it: the texts are the bits between an odd count of
        // quotes and an even one, and their stops are gone at once.  A
        // longer run of them is a text that does not close: its block is
        // left to the walk, quote by quote.
        const uint64_t inside = odd_quotes_below(quotes);
        if (any_run_past_reach(inside)) {
            stops |= quotes;
        } else {
            stops &= ~inside;
            if (inside >> 63) {
                // The last text goes on into the next block, up to its
                // first quote when that is within reach.
                const unsigned open_at = 63 - static_cast<unsigned>(__builtin_clzll(quotes & inside));
                const unsigned close_at = static_cast<unsigned>(__builtin_ctzll(next.quotes | 1ull << 63));
                skip = kBlock + close_at - open_at <= kQuoteReach ? close_at + 1
                                                                  : open_at + kQuoteReach + 1 - kBlock;
            }
        }
        while (stops) {
            const size_t at = static_cast<unsigned>(__builtin_ctzll(stops));
            stops &= stops - 1;
            const unsigned both = kKinds.both[b[at]];
            f |= both;
            const unsigned kind = both >> kKindShift;
            if (kind == K_PASS) continue;
            const unsigned char* digits = b + at + 1;
            const uint64_t word = load_word(digits);
            uint32_t value;
            if (kind == K_RECORD) {
                sink.made(CalloutEntry{static_cast<uint16_t>(node), static_cast<uint16_t>(f & kFlagBits),
                                       static_cast<int8_t>(start), static_cast<int8_t>(close)});
                f = 0;
                start = close = 0xFF;
                if (digits_of_word(word, &value)) {
                    node = value & 0xFFFF;
                    continue;
                }
                if (*digits == '@') {
                    // A run of at signs: this one has made its record, of
                    // node 0; the rest are the byte-wise scan's.
                    node = 0;
                    stopped = digits;
                    break;
                }
            } else if (kind != K_QUOTE) {
                unsigned length;
                if (hour_of_word(word, &value, &length)) {
                    if (kind == K_CLOSE) {
                        close = value;
                        continue;
                    }
                    start = value;
                    // The end hour right after it, as in "(8)17", is read
                    // from the same word, and its stop passed.
                    unsigned end_length;
                    if (((word >> (8 * length)) & 0xFF) == ')' &&
                        hour_of_word(word >> (8 * (length + 1)), &close, &end_length)) {
                        const size_t at_close = at + 1 + length;
                        if (at_close < kBlock)
                            stops &= ~(1ull << at_close);
                        else
                            next.stops &= ~(1ull << (at_close - kBlock));
                    }
                    continue;
                }
            } else {
                // The quotes after this one, first lowest; the text ends
                // after the first within reach (as past_quoted says).
                const uint64_t later = (m.quotes >> at >> 1) | (next.quotes << (63 - at));
                constexpr uint64_t kLast = 1ull << (kQuoteReach - 1);
                const size_t resume = at + 2 + static_cast<size_t>(__builtin_ctzll((later & (kLast - 1)) | kLast));
                if (resume >= kBlock) {
                    skip = static_cast<unsigned>(resume - kBlock);
                    break;
                }
                stops &= ~0ull << resume;
                continue;
            }
            // Blanks or a sign before the number, or more digits than the
            // word holds: read as the byte-wise scan reads it.
            NumberRead n{false, false, 0};
            value = 0;
            if (feed_number(n, digits, end)) {
                value = value_of(n);
            } else {
                s.number = n;
                s.waiting = static_cast<uint8_t>(kind);
            }
            node = kind == K_RECORD ? value & 0xFFFF : node;
            start = kind == K_OPEN ? value & 0xFF : start;
            close = kind == K_CLOSE ? value & 0xFF : close;
        }
        if (stopped) break;
        m = next;
    }
    e = CalloutEntry{static_cast<uint16_t>(node), 0, static_cast<int8_t>(start), static_cast<int8_t>(close)};
    flags = f & kFlagBits;
    return stopped ? stopped : b + skip;
}

// One piece of the file, in order after the ones before it.  The record
// being read stays in a local, which the compiler keeps in registers.
template <class Sink>
void scan_piece(CalloutScan& s, Sink& sink, const unsigned char* p, const unsigned char* const end) {
    if (s.quote_left) {
        const size_t reach = s.quote_left;
        s.quote_left = 0;
        p = past_quoted(s, p, end, reach);
        if (s.quote_left) return;
    }
    CalloutEntry e = s.cur;
    unsigned flags = e.flags;
    bool open = s.open;
    if (s.waiting != K_PASS && feed_number(s.number, p, end)) {
        number_read(e, s.waiting, value_of(s.number));
        s.waiting = K_PASS;
    }
    // The bytes of a waiting number are scanned as well (a sign sets its
    // option); none of them is a record, a window or a quote.
    while ((p = next_stop(scan_blocks(s, sink, e, flags, open, p, end), end, &flags)) < end) {
        const uint8_t kind = kKinds.of[*p++];
        if (kind == K_RECORD) {
            e.flags = static_cast<uint16_t>(flags);
            if (open) sink.made(e);
            e = kBlank;
            flags = 0;
            open = true;
            if (p < end && *p == '@') {
                // "@@@...": every at sign but the last makes a record of
                // node 0 with nothing in it.
                const unsigned char* last = past_at_signs(p, end) - 1;
                sink.zero_records(static_cast<size_t>(last - p) + 1);
                open = false;
                p = last;
                continue;
            }
            take_number(s, e, K_RECORD, p, end);
        } else if (kind == K_QUOTE) {
            p = past_quoted(s, p, end, kQuoteReach);
        } else {
            take_number(s, e, kind, p, end);
        }
    }
    e.flags = static_cast<uint16_t>(flags);
    s.cur = e;
    s.open = open;
}

// The end of the file: a number cut short by it is whole.
template <class Sink>
void finish_scan(CalloutScan& s, Sink& sink) {
    if (s.waiting != K_PASS) number_read(s.cur, s.waiting, value_of(s.number));
    s.waiting = K_PASS;
    if (s.open) sink.made(s.cur);
    s.open = false;
}

// Every record in file order, as many as the capacity holds; past that
// the list says it is full.
struct ListSink {
    CalloutEntry* out;
    size_t capacity;
    size_t made_count;
    bool overflowed;
    void made(const CalloutEntry& e) {
        if (made_count < capacity)
            out[made_count++] = e;
        else
            overflowed = true;
    }
    void zero_records(size_t n) {
        const size_t room = capacity - made_count;
        for (size_t i = 0; i < n && i < room; ++i) out[made_count++] = kBlank;
        if (n > room) overflowed = true;
    }
};

// The nodes of a call-out table, one bit each.
constexpr size_t kNodeSetWords = 65536 / 64;

bool in_set(const uint64_t* set, uint16_t node) { return (set[node >> 6] >> (node & 63)) & 1; }

// Only the last record of each node counts (the screen looks nodes up),
// so a network's call-out table holds one entry per node, in node order:
// at most 65,536 entries whatever the file's size.  The parse fills a
// table indexed by node, which is then packed: two stores a record, and
// nothing read back.
struct NodeTable {
    CalloutEntry entry[65536];
    uint8_t seen[65536];
};

struct NodeSink {
    NodeTable* table;
    void made(const CalloutEntry& e) {
        table->seen[e.node] = 1;
        table->entry[e.node] = e;
    }
    void zero_records(size_t) { made(kBlank); }
};

// --- Files and tables.

NetworkEntry* current_entry() {
    if (current_network < 0 || current_network >= network_count || !networks) return nullptr;
    return &networks[current_network];
}

// The door's heap tables all come from the platform's allocator, so that
// running out of memory is one thing wherever it happens.
void* platform_block(size_t size) {
    return platform.alloc_zeroed ? platform.alloc_zeroed(size) : std::calloc(1, size ? size : 1);
}

// A block of at least size bytes, or nullptr.
void* block_of(size_t size) { return size < static_cast<size_t>(-1) ? net_alloc(size + 1) : nullptr; }

LoadResult no_memory(size_t size) {
    LoadResult r = load_result(LOAD_NO_MEMORY, nullptr);
    r.needed = static_cast<long>(size);
    return r;
}

size_t length_of(int h) {
    long n = platform.file_length(h);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// An open network file under the host's shared lock for one whole pass.
struct LockedFile {
    int handle;
};

void path_of(const NetworkEntry& net, const char* name, char* path, size_t size) {
    std::snprintf(path, size, "%s%s", network_directory(net), name);
}

LoadResult missing(const NetworkEntry& net, const char* name) {
    char path[PATH_BYTES + 16];
    path_of(net, name, path, sizeof path);
    return load_result(LOAD_MISSING, path);
}

LockedFile open_locked(const NetworkEntry& net, const char* name) {
    char path[PATH_BYTES + 16];
    path_of(net, name, path, sizeof path);
    LockedFile f{platform.file_open(path, FILE_READ)};
    if (f.handle >= 0) lock_host_file(f.handle);
    return f;
}

// The lock is the open file's: closing it lets the lock go as well, and
// saves a load a system call.
void close_locked(LockedFile& f) { platform.file_close(f.handle); }

uint16_t u16_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32_at(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

template <class T>
void put(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// The set of nodes of the call-out table used last, made with the table
// (where it costs next to nothing) or by the first contact pass over
// another network's, so that each contact pass filters by it without
// building it again.  Only this file makes call-out tables, and each new
// one replaces the set, so a table at the address of a freed one never
// meets the old one's set.
struct NodeSetOfTable {
    const CalloutEntry* table;
    uint64_t set[kNodeSetWords];
};
NodeSetOfTable last_set;

// The nodes whose contacts are kept, one bit each: those of the call-out
// table, or every node while that table is not loaded (yet).  Another
// network's table is in node order, so each word's bits gather in a
// register and the word is stored whole; no word is read back, which
// would make each node wait for the one before.
void nodes_called(const NetworkEntry& net, uint64_t* set) {
    if (!net.callouts) {
        std::memset(set, 0xFF, kNodeSetWords * sizeof *set);
        return;
    }
    if (net.callouts != last_set.table) {
        std::memset(last_set.set, 0, sizeof last_set.set);
        uint64_t bits = 0;
        unsigned word = 0;
        const long count = net.callout_count;
        for (long i = 0; i < count; ++i) {
            const unsigned node = net.callouts[i].node;
            bits = ((node >> 6) == word ? bits : 0) | 1ull << (node & 63);
            word = node >> 6;
            last_set.set[word] = bits;
        }
        last_set.table = net.callouts;
    }
    std::memcpy(set, last_set.set, sizeof last_set.set);
}

// The rows of the records at from that the screen lists (bytes pending,
// a node kept), decoded to to, which lies at or below from; returns how
// many.  A row is smaller than a record and is written once its record
// is read, so none overwrites a record still to come.  Most records of
// a file have nothing pending and cost a test; the row of every other is
// written and kept only when its node is, without a branch on the node.
size_t keep_listed(unsigned char* to, const unsigned char* from, size_t records, const uint64_t* called) {
    size_t rows = 0;
    for (size_t i = 0; i < records; ++i) {
        const unsigned char* rec = from + i * CONTACT_RECORD_BYTES;
        const uint32_t pending = u32_at(rec + 30);
        if (pending == 0) continue;
        const uint16_t node = u16_at(rec);
        // Field by field: a row made whole on the stack and copied would
        // be read back before its pieces had landed.  On a little-endian
        // machine the three times are the file's twelve bytes as they lie
        // (read whole before they are written: the first row overlaps its
        // own record).
        unsigned char* row = to + rows * sizeof(ContactEntry);
        put(row + offsetof(ContactEntry, node), node);
        if (kLittle && offsetof(ContactEntry, last_attempt) - offsetof(ContactEntry, last_connect) == 8) {
            uint64_t first_two;
            uint32_t third;
            std::memcpy(&first_two, rec + 10, sizeof first_two);
            std::memcpy(&third, rec + 18, sizeof third);
            put(row + offsetof(ContactEntry, last_connect), first_two);
            put(row + offsetof(ContactEntry, last_attempt), third);
        } else {
            put(row + offsetof(ContactEntry, last_connect), u32_at(rec + 10));
            put(row + offsetof(ContactEntry, last_transfer), u32_at(rec + 14));
            put(row + offsetof(ContactEntry, last_attempt), u32_at(rec + 18));
        }
        put(row + offsetof(ContactEntry, bytes_pending), pending);
        rows += static_cast<size_t>(in_set(called, node));
    }
    return rows;
}

// A contact table's block: the rows kept, from its start, then the byte
// of the file where the rest begins (0: there is none), then room.  One
// 128 KiB block at most, or the file's records and two more when fewer.
constexpr size_t kContactBlockBytes = (NET_PIECE_BYTES / CONTACT_RECORD_BYTES) * CONTACT_RECORD_BYTES;
constexpr size_t kRestBytes = sizeof(uint64_t);
// Rows are not kept once fewer records than this fit in the room left.
constexpr size_t kFewestRecordsARead = 64;

void set_rest(ContactEntry* table, long rows, uint64_t offset) {
    std::memcpy(reinterpret_cast<unsigned char*>(table) + rows * sizeof(ContactEntry), &offset, sizeof offset);
}

bool weekday(int d) { return d >= 1 && d <= 5; }

// The calling window: false when the moment lies outside the record's
// window (from minute 12 of hour S to minute 30 of hour T - 1).
bool inside_window(int s, int t, int h, int m) {
    if (s < 0 || t < 0 || s == t) return true;
    if (t == 0 || t == 24) return !(h < s || (h == s && m < 12) || (h == 23 && m > 30));
    if (s == 0 || s == 24) return !(h >= t || (h == t - 1 && m > 30) || (h == 0 && m < 12));
    if (s < t) return !(h < s || h >= t || (h == s && m < 12) || (h == t - 1 && m > 30));
    return !((t <= h && h < s) || (h == s && m < 12) || (h == t - 1 && m > 30));
}

// Another network whose files are the same ones as net's and whose
// tables are loaded: they are shared, not read and parsed again.
const NetworkEntry* twin_of(const NetworkEntry* net, bool contacts) {
    for (int i = 0; i < network_count; ++i) {
        const NetworkEntry& other = networks[i];
        if (&other == net || std::strcmp(network_directory(other), network_directory(*net)) != 0) continue;
        if (contacts ? other.contacts != nullptr : other.callouts != nullptr) return &other;
    }
    return nullptr;
}

// Whether another network shares the block p.
bool shared_elsewhere(const NetworkEntry* net, const void* p) {
    for (int i = 0; i < network_count; ++i)
        if (&networks[i] != net && (networks[i].callouts == p || networks[i].contacts == p)) return true;
    return false;
}

// The call-out table of the scanned node table: its nodes in order.
// Every node's entry is copied and only a seen one kept, so that the
// pattern of the nodes costs no branch.
LoadResult pack_callouts(NetworkEntry* net, const NodeTable* by_node) {
    size_t count = 0;
    for (uint8_t seen : by_node->seen) count += seen;
    const size_t bytes = (count + 2) * sizeof(CalloutEntry);
    CalloutEntry* table = static_cast<CalloutEntry*>(block_of(bytes));
    if (!table) return no_memory(bytes);
    size_t made = 0;
    for (size_t word = 0; word < kNodeSetWords; ++word) {
        uint64_t bits = 0;
        for (size_t bit = 0; bit < 64; ++bit) {
            const size_t node = word * 64 + bit;
            table[made] = by_node->entry[node];
            made += by_node->seen[node];
            bits |= static_cast<uint64_t>(by_node->seen[node]) << bit;
        }
        last_set.set[word] = bits;
    }
    last_set.table = table;
    net->callout_count = static_cast<long>(made);
    net->callouts = table;
    return LoadResult{};
}

// Reads the open file's records into the block, keeping the rows to
// list; returns the rows kept and sets *rest to where the file goes on
// past them (0 when it does not).
long keep_contacts(const NetworkEntry& net, LockedFile& f, unsigned char* block, size_t size, uint64_t* rest) {
    uint64_t called[kNodeSetWords];
    nodes_called(net, called);
    uint64_t records_left = length_of(f.handle) / CONTACT_RECORD_BYTES;
    uint64_t offset = 0;
    long kept = 0;
    *rest = 0;
    while (records_left > 0 && !call_over()) {
        // Room after the rows and the mark of the rest; a record's row
        // lies below its bytes, so none is overwritten before it is read.
        const size_t start = static_cast<size_t>(kept) * sizeof(ContactEntry);
        const size_t room = size > start + kRestBytes ? (size - start - kRestBytes) / CONTACT_RECORD_BYTES : 0;
        if (room < smaller(kFewestRecordsARead, static_cast<size_t>(records_left))) {
            *rest = offset;
            break;
        }
        const size_t want = static_cast<size_t>(smaller(room, records_left));
        const long got = read_locked_bytes(f.handle, block + start, want * CONTACT_RECORD_BYTES);
        // A file cut short while it is read keeps only its whole records.
        const size_t whole = got > 0 ? static_cast<size_t>(got) / CONTACT_RECORD_BYTES : 0;
        kept += static_cast<long>(keep_listed(block + start, block + start, whole, called));
        offset += whole * CONTACT_RECORD_BYTES;
        records_left -= whole;
        if (whole < want) break;
    }
    return kept;
}

// A list of few records, as nearly every board's is, is parsed whole into
// a list on the stack, and the last record of each node goes from there
// into the table, in node order.
constexpr size_t kFewRecords = 4096;

// The place in the list of each node's last record.  A node's entry is
// written by the list in hand before it is read, so the table is never
// cleared; only loads of few records touch it.
uint16_t last_of_node[65536];

// The list of the whole file in data: false when it holds more than
// kFewRecords records (it is then parsed by node).  In file order each
// record marks its node in the node set and becomes the node's last;
// then the set, read in order (a word of it at a time, and only the
// words with a node in them), gives the table.
bool parse_few(NetworkEntry* net, const unsigned char* data, size_t len, LoadResult* result) {
    CalloutEntry list[kFewRecords];
    ListSink sink{list, kFewRecords, 0, false};
    CalloutScan s;
    start_scan(s);
    scan_piece(s, sink, data, data + len);
    finish_scan(s, sink);
    if (sink.overflowed) return false;
    const size_t made = sink.made_count;
    // The set is made in place; until the table is there, it belongs to none.
    last_set.table = nullptr;
    uint64_t* const set = last_set.set;
    std::memset(set, 0, sizeof last_set.set);
    // The words of the set that hold a node, a bit each.
    uint64_t used[kNodeSetWords / 64] = {};
    size_t count = 0;
    for (size_t i = 0; i < made; ++i) {
        const unsigned node = list[i].node;
        uint64_t& word = set[node >> 6];
        const uint64_t bit = 1ull << (node & 63);
        count += (word & bit) == 0;
        word |= bit;
        used[node >> 12] |= 1ull << ((node >> 6) & 63);
        last_of_node[node] = static_cast<uint16_t>(i);
    }
    const size_t bytes = (count + 2) * sizeof(CalloutEntry);
    CalloutEntry* table = static_cast<CalloutEntry*>(block_of(bytes));
    if (!table) {
        *result = no_memory(bytes);
        return true;
    }
    // Two nodes of a word are taken at once, whether it has two or one
    // (the table's spare entry takes a missing second): a word seldom has
    // more.
    size_t made_rows = 0;
    for (size_t u = 0; u < kNodeSetWords / 64; ++u) {
        for (uint64_t words = used[u]; words; words &= words - 1) {
            const unsigned w = static_cast<unsigned>(u * 64 + __builtin_ctzll(words));
            const uint64_t bits = set[w];
            const unsigned first = w * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
            const uint64_t rest = bits & (bits - 1);
            const unsigned second = w * 64 + static_cast<unsigned>(__builtin_ctzll(rest | 1ull << 63));
            table[made_rows] = list[last_of_node[first]];
            table[made_rows + 1] = list[rest ? last_of_node[second] : 0];
            made_rows += 1 + (rest != 0);
            for (uint64_t more = rest & (rest - 1); more; more &= more - 1)
                table[made_rows++] = list[last_of_node[w * 64 + static_cast<unsigned>(__builtin_ctzll(more))]];
        }
    }
    last_set.table = table;
    net->callouts = table;
    net->callout_count = static_cast<long>(count);
    *result = LoadResult{};
    return true;
}

// Any other list, piece by piece into a table of every node, then packed.
// The first piece (first bytes of the file) is in buf already.
LoadResult parse_by_node(NetworkEntry* net, LockedFile& f, unsigned char* buf, size_t piece, size_t first,
                      size_t length) {
    NodeTable* by_node = static_cast<NodeTable*>(block_of(sizeof(NodeTable)));
    if (!by_node) return no_memory(sizeof(NodeTable));
    NodeSink sink{by_node};
    CalloutScan s;
    start_scan(s);
    size_t got = first, left = length;
    // A huge file must not keep a caller who hung up: each piece asks.
    while (got > 0) {
        scan_piece(s, sink, buf, buf + got);
        left -= smaller(got, left);
        if (left == 0 || call_over()) break;
        const long r = read_locked_bytes(f.handle, buf, smaller(piece, left));
        got = r > 0 ? static_cast<size_t>(r) : 0;
    }
    finish_scan(s, sink);
    const LoadResult r = pack_callouts(net, by_node);
    std::free(by_node);
    return r;
}

}  // namespace

void* (*net_alloc)(size_t size) = platform_block;

long callout_index(const NetworkEntry& net, uint16_t node) {
    long low = 0, high = net.callouts ? net.callout_count : 0;
    while (low < high) {
        const long mid = low + (high - low) / 2;
        if (net.callouts[mid].node < node)
            low = mid + 1;
        else
            high = mid;
    }
    return net.callouts && low < net.callout_count && net.callouts[low].node == node ? low : -1;
}

size_t callout_capacity(const unsigned char* data, size_t len) {
    // Sixteen bytes at a time: each lane counts the at signs it has seen
    // (a compare gives 0xFF, minus one, for each), summed before any
    // lane can overflow.
    size_t n = 0, i = 0;
    while (i + 16 <= len) {
        Bytes16 lanes = {};
        for (int k = 0; k < 255 && i + 16 <= len; ++k, i += 16) {
            Bytes16 v;
            std::memcpy(&v, data + i, sizeof v);
            lanes -= static_cast<Bytes16>(v == '@');
        }
        uint64_t lo, hi;
        halves(lanes, &lo, &hi);
        // Pairs of lanes into 16 bits (at most 1020 each), then their sum.
        constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
        const uint64_t pairs = (lo & kEven) + ((lo >> 8) & kEven) + (hi & kEven) + ((hi >> 8) & kEven);
        n += static_cast<size_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; i < len; ++i) n += data[i] == '@';
    return n;
}

size_t parse_callout(const unsigned char* data, size_t len, CalloutEntry* out, size_t capacity, size_t piece) {
    ListSink sink{out, capacity, 0, false};
    CalloutScan s;
    start_scan(s);
    if (piece == 0) piece = len ? len : 1;
    for (size_t at = 0; at < len; at += piece) scan_piece(s, sink, data + at, data + at + smaller(piece, len - at));
    finish_scan(s, sink);
    return sink.made_count;
}

void free_callout() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    if (!shared_elsewhere(net, net->callouts)) {
        if (last_set.table == net->callouts) last_set.table = nullptr;
        std::free(net->callouts);
    }
    net->callouts = nullptr;
    net->callout_count = 0;
}

void free_contact() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    if (!shared_elsewhere(net, net->contacts)) std::free(net->contacts);
    net->contacts = nullptr;
    net->contact_count = 0;
}

LoadResult load_callout() {
    NetworkEntry* net = current_entry();
    if (!net) return LoadResult{};
    free_callout();
    if (const NetworkEntry* twin = twin_of(net, false)) {
        net->callouts = twin->callouts;
        net->callout_count = twin->callout_count;
        return LoadResult{};
    }
    LockedFile f = open_locked(*net, "CALLOUT.NET");
    if (f.handle < 0) return missing(*net, "CALLOUT.NET");
    const size_t length = length_of(f.handle);
    const size_t piece = smaller(length, NET_PIECE_BYTES);
    unsigned char* buf = static_cast<unsigned char*>(block_of(piece));
    if (!buf) {
        close_locked(f);
        return no_memory(piece);
    }
    const long got = piece ? read_locked_bytes(f.handle, buf, piece) : 0;
    const size_t first = got > 0 ? static_cast<size_t>(got) : 0;
    LoadResult r;
    if (first != length || !parse_few(net, buf, first, &r)) r = parse_by_node(net, f, buf, piece, first, length);
    close_locked(f);
    std::free(buf);
    return r;
}

LoadResult load_contact() {
    NetworkEntry* net = current_entry();
    if (!net) return LoadResult{};
    free_contact();
    if (const NetworkEntry* twin = twin_of(net, true)) {
        net->contacts = twin->contacts;
        net->contact_count = twin->contact_count;
        return LoadResult{};
    }
    LockedFile f = open_locked(*net, "CONTACT.NET");
    if (f.handle < 0) return missing(*net, "CONTACT.NET");
    static_assert(sizeof(ContactEntry) <= CONTACT_RECORD_BYTES, "rows are decoded in place");
    const size_t records = length_of(f.handle) / CONTACT_RECORD_BYTES;
    const size_t size = records < kContactBlockBytes / CONTACT_RECORD_BYTES - 2
                            ? (records + 2) * CONTACT_RECORD_BYTES
                            : kContactBlockBytes;
    unsigned char* block = static_cast<unsigned char*>(block_of(size));
    if (!block) {
        close_locked(f);
        return no_memory(size);
    }
    uint64_t rest = 0;
    const long kept = keep_contacts(*net, f, block, size, &rest);
    close_locked(f);
    ContactEntry* table = reinterpret_cast<ContactEntry*>(block);
    set_rest(table, kept, rest);
    net->contacts = table;
    net->contact_count = kept;
    return LoadResult{};
}

uint64_t contact_rest_offset(const NetworkEntry& net) {
    if (!net.contacts) return 0;
    uint64_t offset;
    std::memcpy(&offset, reinterpret_cast<const unsigned char*>(net.contacts) + net.contact_count * sizeof(ContactEntry),
                sizeof offset);
    return offset;
}

LoadResult open_contact_rest(const NetworkEntry& net, ContactStream* s) {
    s->handle = -1;
    s->buf = nullptr;
    s->size = s->at = s->got = 0;
    const uint64_t offset = contact_rest_offset(net);
    if (offset == 0) return LoadResult{};
    char path[PATH_BYTES + 16];
    path_of(net, "CONTACT.NET", path, sizeof path);
    const int h = platform.file_open(path, FILE_READ);
    if (h < 0) return LoadResult{};
    s->buf = static_cast<unsigned char*>(block_of(kContactBlockBytes));
    if (!s->buf) {
        platform.file_close(h);
        return no_memory(kContactBlockBytes);
    }
    s->size = kContactBlockBytes;
    s->handle = h;
    nodes_called(net, s->called);
    if (platform.file_seek(h, static_cast<long>(offset)) != static_cast<long>(offset)) close_contact_rest(s);
    return LoadResult{};
}

bool next_contact(ContactStream* s, ContactEntry* out) {
    while (s->handle >= 0) {
        if (s->at < s->got) {
            std::memcpy(out, s->buf + s->at++ * sizeof(ContactEntry), sizeof *out);
            return true;
        }
        // Each piece under the lock of its own: the rows go out at the
        // caller's pace, and the host must not wait for that.
        const long got = call_over() ? 0 : read_host_file(s->handle, s->buf, s->size);
        if (got < CONTACT_RECORD_BYTES) break;
        s->at = 0;
        s->got = keep_listed(s->buf, s->buf, static_cast<size_t>(got) / CONTACT_RECORD_BYTES, s->called);
    }
    close_contact_rest(s);
    return false;
}

void close_contact_rest(ContactStream* s) {
    if (s->handle >= 0) platform.file_close(s->handle);
    std::free(s->buf);
    s->handle = -1;
    s->buf = nullptr;
    s->size = s->at = s->got = 0;
}

bool callout_allowed_at(const CalloutEntry& e, int d, int h, int m) {
    bool allowed = (e.flags & (CALLOUT_NEVER | CALLOUT_NEVER_TOO)) == 0;
    if ((e.flags & CALLOUT_NOT_DAYTIME) && ((weekday(d) && h >= 7 && h <= 22) || (d == 0 && h >= 16 && h <= 22)))
        allowed = false;
    if ((e.flags & CALLOUT_NOT_WORKDAY) && weekday(d) && h >= 7 && h <= 17) allowed = false;
    if (!inside_window(e.window_start, e.window_end, h, m)) allowed = false;
    return allowed;
}

bool callout_allowed_now(long index) {
    const NetworkEntry* net = current_entry();
    if (!net || !net->callouts || index < 0 || index >= net->callout_count) return false;
    LocalTime t = plat_local_now();
    return callout_allowed_at(net->callouts[index], t.weekday, t.hour, t.minute);
}

void reset_net_files() {
    net_alloc = platform_block;
    last_set.table = nullptr;
}
