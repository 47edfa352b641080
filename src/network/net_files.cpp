// The current network's CALLOUT.NET and CONTACT.NET: reading them in
// pieces into the network's entry, parsing the call-out options, and the
// calling rule.
//
// Every size comes from a file's length (never from a count read out of
// it) and is bounded by one piece; the parse stays inside the bytes read
// and carries what a piece's end cuts off (a number, a quoted text) into
// the next piece.
#include "network/net_files.h"

#include <algorithm>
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
};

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

// The value of the 1 to 7 digits that start an 8-byte word (first byte
// lowest); false for a word that starts otherwise or holds 8 digits.
inline bool digits_of_word(uint64_t w, uint32_t* value) {
    // Each byte less '0'.  A borrow can only start at a byte that is no
    // digit, and only spoils the bytes after it, which are not looked at.
    uint64_t x = w - kOnes * '0';
    // Bit 7 of each byte above 9 (a carry out of one also lands beyond
    // the first such byte only).
    uint64_t not_digit = (x | (x + kOnes * 0x76)) & (kOnes * 0x80);
    if (not_digit == 0 || (not_digit & 0x80) != 0) return false;
    int n = __builtin_ctzll(not_digit) >> 3;
    // The digits moved to the top bytes, zero digits in front of them,
    // then summed pairwise: 8 digits' value in three multiplications.
    uint64_t v = x << (8 * (8 - n));
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    *value = static_cast<uint32_t>(v);
    return true;
}

// The number at p: true with its value, or false with what was read of
// it when the bytes end before it does.  A number of 1 to 7 digits that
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

// The index of the first nonzero byte of the two words, first byte lowest.
inline unsigned first_set_byte(uint64_t lo, uint64_t hi) {
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        return lo ? __builtin_ctzll(lo) >> 3 : 8 + (__builtin_ctzll(hi) >> 3);
    return lo ? __builtin_clzll(lo) >> 3 : 8 + (__builtin_clzll(hi) >> 3);
}

// The bits of the bytes below 0x20 that are set in any byte of the two
// words, first byte lowest... folded into one byte: the option bits of a
// window's bytes, gathered at once.
inline unsigned or_of_bytes(uint64_t lo, uint64_t hi) {
    uint64_t x = lo | hi;
    x |= x >> 32;
    x |= x >> 16;
    x |= x >> 8;
    return static_cast<unsigned>(x & 0xFF);
}

// The first lanes bytes of the two words (first byte lowest), the rest 0.
inline void keep_lanes(uint64_t* lo, uint64_t* hi, unsigned lanes) {
    const bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    auto first = [little](unsigned n) -> uint64_t {
        if (n >= 8) return ~0ull;
        if (n == 0) return 0;
        return little ? (1ull << (8 * n)) - 1 : ~0ull << (8 * (8 - n));
    };
    *lo &= first(lanes);
    *hi &= lanes > 8 ? first(lanes - 8) : 0;
}

// The first record, window or quote from p on, or end; the option bits of
// the bytes passed over go into *flags.  Sixteen bytes at a time: the
// structure and the options of a window come from a few compares without
// a branch per byte.
inline const unsigned char* next_structure(const unsigned char* p, const unsigned char* end, uint16_t* flags) {
    for (; end - p >= 16; p += 16) {
        Bytes16 v;
        std::memcpy(&v, p, sizeof v);
        const Bytes16 paren = v & static_cast<unsigned char>(0xFE);
        const auto hit = (v == '@') | (paren == '(') | (v == '"');
        const Bytes16 option = (static_cast<Bytes16>(v == '-') & static_cast<unsigned char>(CALLOUT_NOT_DAYTIME)) |
                               (static_cast<Bytes16>(v == '=') & static_cast<unsigned char>(CALLOUT_NOT_WORKDAY)) |
                               (static_cast<Bytes16>(v == '+') & static_cast<unsigned char>(CALLOUT_NEVER)) |
                               (static_cast<Bytes16>(v == '~') & static_cast<unsigned char>(CALLOUT_NEVER_TOO));
        uint64_t lanes[2], bits[2];
        std::memcpy(lanes, &hit, sizeof lanes);
        std::memcpy(bits, &option, sizeof bits);
        if ((lanes[0] | lanes[1]) == 0) {
            *flags = static_cast<uint16_t>(*flags | or_of_bytes(bits[0], bits[1]));
            continue;
        }
        const unsigned at = first_set_byte(lanes[0], lanes[1]);
        keep_lanes(&bits[0], &bits[1], at);
        *flags = static_cast<uint16_t>(*flags | or_of_bytes(bits[0], bits[1]));
        return p + at;
    }
    for (; p < end; ++p) {
        *flags = static_cast<uint16_t>(*flags | kKinds.flag[*p]);
        if (kKinds.of[*p] != K_PASS) break;
    }
    return p;
}

// The first byte from p on that is not an at sign, or end.
inline const unsigned char* past_at_signs(const unsigned char* p, const unsigned char* end) {
    while (end - p >= 8) {
        const uint64_t other = load_word(p) ^ (kOnes * '@');
        if (other) return p + (__builtin_ctzll(other) >> 3);
        p += 8;
    }
    while (p < end && *p == '@') ++p;
    return p;
}

// Where the scan goes on between the pieces of one file: the record the
// options land in, the flags gathered for it, and what the end of the last
// piece cut short (a number, or a quoted text).
struct CalloutScan {
    CalloutEntry before;  // options before the first record land here
    CalloutEntry* cur;
    uint16_t flags;       // of cur, kept out of memory while the bytes run
    uint8_t waiting;      // K_RECORD, K_OPEN or K_CLOSE: its number is cut short
    NumberRead number;
    size_t quote_left;    // bytes of a quoted text still to pass over
};

void start_scan(CalloutScan& s) {
    s = CalloutScan{};
    s.before = CalloutEntry{0, 0, -1, -1};
    s.cur = &s.before;
}

// A sink says where records go: record(node) gives the entry a record of
// that node is made in, zero_records(n) makes n records of node 0 with no
// options (the inside of a run of at signs).
//
// While a piece is scanned, the record and its flags live in a Cursor on
// the stack, so that the compiler keeps them in registers.
struct Cursor {
    CalloutEntry* cur;
    uint16_t flags;
};

template <class Sink>
inline void start_record(Cursor& c, Sink& sink, uint32_t value) {
    const uint16_t node = static_cast<uint16_t>(value);
    c.cur = sink.record(node);
    *c.cur = CalloutEntry{node, 0, -1, -1};
}

// The number a record, '(' or ')' waited for has come.
template <class Sink>
inline void number_read(Cursor& c, Sink& sink, uint8_t kind, uint32_t value) {
    if (kind == K_RECORD)
        start_record(c, sink, value);
    else if (kind == K_OPEN)
        c.cur->window_start = hour_of(value);
    else
        c.cur->window_end = hour_of(value);
}

// A number that starts at p, for kind: read now, or left waiting for the
// next piece.
template <class Sink>
inline void take_number(CalloutScan& s, Cursor& c, Sink& sink, uint8_t kind, const unsigned char* p,
                        const unsigned char* end) {
    NumberRead n;
    if (read_number(p, end, &n)) {
        number_read(c, sink, kind, value_of(n));
        return;
    }
    s.number = n;
    s.waiting = kind;
    // Nothing can land in a record whose node is still to come.
    if (kind == K_RECORD) c.cur = &s.before;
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

// One piece of the file, in order after the ones before it.
template <class Sink>
void scan_piece(CalloutScan& s, Sink& sink, const unsigned char* p, const unsigned char* const end) {
    if (s.quote_left) {
        const size_t reach = s.quote_left;
        s.quote_left = 0;
        p = past_quoted(s, p, end, reach);
        if (s.quote_left) return;
    }
    Cursor c{s.cur, s.flags};
    if (s.waiting != K_PASS && feed_number(s.number, p, end)) {
        const uint8_t kind = s.waiting;
        s.waiting = K_PASS;
        number_read(c, sink, kind, value_of(s.number));
    }
    // The bytes of a waiting number are scanned as well (a sign sets its
    // option); none of them is a record, a window or a quote.
    while ((p = next_structure(p, end, &c.flags)) < end) {
        switch (kKinds.of[*p++]) {
            case K_RECORD:
                c.cur->flags = c.flags;
                c.flags = 0;
                if (p < end && *p == '@') {
                    // "@@@...": every at sign but the last makes a record
                    // of node 0 with nothing in it.
                    const unsigned char* last = past_at_signs(p, end) - 1;
                    start_record(c, sink, 0);
                    sink.zero_records(static_cast<size_t>(last - p));
                    p = last;
                    break;
                }
                take_number(s, c, sink, K_RECORD, p, end);
                break;
            case K_OPEN: take_number(s, c, sink, K_OPEN, p, end); break;
            case K_CLOSE: take_number(s, c, sink, K_CLOSE, p, end); break;
            case K_QUOTE: p = past_quoted(s, p, end, kQuoteReach); break;
            default: break;
        }
    }
    s.cur = c.cur;
    s.flags = c.flags;
}

// The end of the file: a number cut short by it is whole.
template <class Sink>
void finish_scan(CalloutScan& s, Sink& sink) {
    Cursor c{s.cur, s.flags};
    if (s.waiting != K_PASS) number_read(c, sink, s.waiting, value_of(s.number));
    s.waiting = K_PASS;
    c.cur->flags = c.flags;
    s.cur = c.cur;
}

// Every record in file order, as many as the capacity holds.
struct ListSink {
    CalloutEntry* out;
    size_t capacity;
    size_t made;
    CalloutEntry unkept;  // records beyond the capacity
    CalloutEntry* record(uint16_t) { return made < capacity ? &out[made++] : &unkept; }
    void zero_records(size_t n) {
        for (size_t i = 0; i < n; ++i) *record(0) = CalloutEntry{0, 0, -1, -1};
    }
};

// Only the last record of each node counts (the screen looks nodes up),
// so a network's call-out table holds one entry per node, in node order:
// at most 65,536 entries whatever the file's size.  The parse fills a
// table indexed by node, which is then packed.
struct NodeTable {
    CalloutEntry entry[65536];
    uint8_t seen[65536];
};

struct NodeSink {
    NodeTable* table;
    CalloutEntry* record(uint16_t node) {
        table->seen[node] = 1;
        return &table->entry[node];
    }
    void zero_records(size_t) {}  // node 0's record is made already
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
    bool locked;
};

void path_of(const NetworkEntry& net, const char* name, char* path, size_t size) {
    std::snprintf(path, size, "%s%s", net.directory, name);
}

LoadResult missing(const NetworkEntry& net, const char* name) {
    char path[sizeof net.directory + 16];
    path_of(net, name, path, sizeof path);
    return load_result(LOAD_MISSING, path);
}

LockedFile open_locked(const NetworkEntry& net, const char* name) {
    char path[sizeof net.directory + 16];
    path_of(net, name, path, sizeof path);
    LockedFile f{platform.file_open(path, FILE_READ), false};
    if (f.handle >= 0) f.locked = lock_host_file(f.handle);
    return f;
}

void close_locked(LockedFile& f) {
    unlock_host_file(f.handle, f.locked);
    platform.file_close(f.handle);
}

uint16_t u16_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32_at(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

ContactEntry decode_contact(const unsigned char* rec) {
    ContactEntry c{};
    c.node = u16_at(rec);
    c.last_connect = u32_at(rec + 10);
    c.last_transfer = u32_at(rec + 14);
    c.last_attempt = u32_at(rec + 18);
    c.bytes_pending = u32_at(rec + 30);
    return c;
}

// The nodes whose contacts are kept, one bit each: those of the call-out
// table, or every node while that table is not loaded (yet).
constexpr size_t kNodeSetWords = 65536 / 64;

void nodes_called(const NetworkEntry& net, uint64_t* set) {
    std::memset(set, net.callouts ? 0 : 0xFF, kNodeSetWords * sizeof *set);
    for (long i = 0; net.callouts && i < net.callout_count; ++i)
        set[net.callouts[i].node >> 6] |= 1ull << (net.callouts[i].node & 63);
}

bool in_set(const uint64_t* set, uint16_t node) { return (set[node >> 6] >> (node & 63)) & 1; }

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
        if (&other == net || std::strcmp(other.directory, net->directory) != 0) continue;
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
LoadResult pack_callouts(NetworkEntry* net, const NodeTable* by_node) {
    size_t count = 0;
    for (uint8_t seen : by_node->seen) count += seen;
    const size_t bytes = (count + 2) * sizeof(CalloutEntry);
    CalloutEntry* table = static_cast<CalloutEntry*>(block_of(bytes));
    if (!table) return no_memory(bytes);
    size_t made = 0;
    for (size_t node = 0; node < 65536; ++node)
        if (by_node->seen[node]) table[made++] = by_node->entry[node];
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
        for (size_t i = 0; i < whole; ++i) {
            const ContactEntry c = decode_contact(block + start + i * CONTACT_RECORD_BYTES);
            if (c.bytes_pending == 0 || !in_set(called, c.node)) continue;
            std::memcpy(block + static_cast<size_t>(kept) * sizeof(ContactEntry), &c, sizeof c);
            ++kept;
        }
        offset += whole * CONTACT_RECORD_BYTES;
        records_left -= whole;
        if (whole < want) break;
    }
    return kept;
}

// A list of few records, as nearly every board's is, is parsed straight
// into its table, which then keeps the last record of each node, sorted.
constexpr size_t kFewRecords = 4096;

LoadResult parse_few(NetworkEntry* net, const unsigned char* data, size_t len) {
    const size_t capacity = callout_capacity(data, len);
    const size_t bytes = (capacity + 2) * sizeof(CalloutEntry);
    CalloutEntry* table = static_cast<CalloutEntry*>(block_of(bytes));
    if (!table) return no_memory(bytes);
    const size_t made = parse_callout(data, len, table, capacity);
    // From the last record back: the first of each node seen is the one
    // that counts.  The kept ones gather at the end, then move up.
    uint64_t seen[65536 / 64] = {};
    size_t kept_from = made;
    for (size_t i = made; i-- > 0;) {
        const uint16_t node = table[i].node;
        uint64_t& word = seen[node >> 6];
        const uint64_t bit = 1ull << (node & 63);
        if (word & bit) continue;
        word |= bit;
        table[--kept_from] = table[i];
    }
    const size_t count = made - kept_from;
    std::memmove(table, table + kept_from, count * sizeof(CalloutEntry));
    std::sort(table, table + count, [](const CalloutEntry& a, const CalloutEntry& b) { return a.node < b.node; });
    net->callouts = table;
    net->callout_count = static_cast<long>(count);
    return LoadResult{};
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
    // Eight bytes at a time: each byte equal to '@' becomes 0x01 in its
    // lane, and the lanes are summed before any of them can overflow.
    size_t n = 0, i = 0;
    while (i + 8 <= len) {
        uint64_t lanes = 0;
        for (int k = 0; k < 255 && i + 8 <= len; ++k, i += 8) {
            lanes += bytes_equal(load_word(data + i), '@') >> 7;
        }
        // Pairs of lanes into 16 bits (at most 510 each), then their sum.
        constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
        uint64_t pairs = (lanes & kEven) + ((lanes >> 8) & kEven);
        n += static_cast<size_t>((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; i < len; ++i) n += data[i] == '@';
    return n;
}

size_t parse_callout(const unsigned char* data, size_t len, CalloutEntry* out, size_t capacity, size_t piece) {
    ListSink sink{out, capacity, 0, CalloutEntry{}};
    CalloutScan s;
    start_scan(s);
    if (piece == 0) piece = len ? len : 1;
    for (size_t at = 0; at < len; at += piece) scan_piece(s, sink, data + at, data + at + smaller(piece, len - at));
    finish_scan(s, sink);
    return sink.made;
}

void free_callout() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    if (!shared_elsewhere(net, net->callouts)) std::free(net->callouts);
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
    if (first == length && callout_capacity(buf, first) <= kFewRecords)
        r = parse_few(net, buf, first);
    else
        r = parse_by_node(net, f, buf, piece, first, length);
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
    char path[sizeof net.directory + 16];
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
        for (; s->at + CONTACT_RECORD_BYTES <= s->got; s->at += CONTACT_RECORD_BYTES) {
            const unsigned char* rec = s->buf + s->at;
            if (u32_at(rec + 30) == 0 || !in_set(s->called, u16_at(rec))) continue;
            *out = decode_contact(rec);
            s->at += CONTACT_RECORD_BYTES;
            return true;
        }
        // Each piece under the lock of its own: the rows go out at the
        // caller's pace, and the host must not wait for that.
        const long got = call_over() ? 0 : read_host_file(s->handle, s->buf, s->size);
        if (got < CONTACT_RECORD_BYTES) break;
        s->at = 0;
        s->got = static_cast<size_t>(got);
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

void reset_net_files() { net_alloc = platform_block; }
