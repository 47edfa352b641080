// The current network's CALLOUT.NET and CONTACT.NET: reading them into the
// network's entry, parsing the call-out options, and the calling rule.
//
// Every size comes from a file's length (never from a count read out of
// it), and the parse stays inside the bytes actually read.
#include "network/net_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/call_info.h"
#include "board/host_files.h"
#include "platform/platform.h"
#include "term/output.h"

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

// The number at p as the C library's atoi reads it (white space, a sign,
// digits), bounded by end.  The value wraps instead of overflowing; the
// callers keep only its low 8 or 16 bits, which wrapping leaves exact.
uint32_t read_number_slowly(const unsigned char* p, const unsigned char* end) {
    while (p < end && is_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    uint32_t v = 0;
    for (; p < end; ++p) {
        unsigned digit = static_cast<unsigned>(*p) - '0';
        if (digit > 9) break;
        v = v * 10u + digit;
    }
    return negative ? 0u - v : v;
}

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

// The same; a number of 1 to 7 digits that starts right away, as nearly
// all do, is read eight bytes at once without a branch per digit.
inline uint32_t read_number(const unsigned char* p, const unsigned char* end) {
    if (end - p >= 8) {
        uint32_t v;
        if (digits_of_word(load_word(p), &v)) return v;
    }
    return read_number_slowly(p, end);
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

// Where the scan resumes after a quote at p[-1]: after the next quote
// within kQuoteReach bytes, else after that many.  Away from the end of
// the bytes, the quotes of the next 24 bytes are found at once.
inline const unsigned char* past_quoted(const unsigned char* p, const unsigned char* end) {
    if (end - p >= 24) {
        uint32_t quotes = gather(bytes_equal(load_word(p), '"')) | gather(bytes_equal(load_word(p + 8), '"')) << 8 |
                          gather(bytes_equal(load_word(p + 16), '"')) << 16;
        // A quote as the last byte within reach resumes where none would.
        constexpr uint32_t kLast = 1u << (kQuoteReach - 1);
        return p + __builtin_ctz((quotes & (kLast - 1)) | kLast) + 1;
    }
    const unsigned char* stop = static_cast<size_t>(end - p) < kQuoteReach ? end : p + kQuoteReach;
    for (; p < stop; ++p)
        if (*p == '"') return p + 1;
    return stop;
}

NetworkEntry* current_entry() {
    if (current_network < 0 || current_network >= network_count || !networks) return nullptr;
    return &networks[current_network];
}

// The door's heap tables all come from the platform's allocator, so that
// running out of memory is one thing wherever it happens.
void* platform_block(size_t size) {
    return platform.alloc_zeroed ? platform.alloc_zeroed(size) : std::calloc(1, size ? size : 1);
}

// alloc_or_report, ending the program when the memory cannot be had; the
// open file h (if any) is closed and the block held (if any) released
// first.
void* need(size_t size, int h, void* held) {
    void* p = alloc_or_report(size);
    if (p) return p;
    if (h >= 0) platform.file_close(h);
    std::free(held);
    plat_exit(1);
}

// The whole of an open file, read under the host's lock; *got is the
// number of bytes read (the file may shrink while it is read).  held is
// released when the memory for it cannot be had.
unsigned char* read_whole(int h, size_t length, size_t* got, void* held) {
    unsigned char* buf = static_cast<unsigned char*>(need(length, h, held));
    long r = length ? read_host_file(h, buf, length) : 0;
    *got = r > 0 ? static_cast<size_t>(r) : 0;
    return buf;
}

size_t length_of(int h) {
    long n = platform.file_length(h);
    return n > 0 ? static_cast<size_t>(n) : 0;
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

// The parse itself.  slot_for(node) gives the entry a record starting
// with that node is made in; each record's options land in it.
template <class SlotFor>
void parse_records(const unsigned char* data, size_t len, SlotFor slot_for) {
    const unsigned char* p = data;
    const unsigned char* const end = data + len;
    // Options before the first record land in a record nobody keeps.
    CalloutEntry before{0, 0, -1, -1};
    CalloutEntry* cur = &before;
    uint16_t flags = 0;  // of cur, kept out of memory while the bytes run
    unsigned records = 0;
    while (p < end) {
        unsigned char c = *p++;
        flags = static_cast<uint16_t>(flags | kKinds.flag[c]);
        uint8_t kind = kKinds.of[c];
        if (kind == K_PASS) continue;
        switch (kind) {
            case K_RECORD: {
                // A huge file must not keep a caller who hung up: every so
                // many records the parse asks, and stops for a gone caller.
                if ((++records & 0xFFFF) == 0 && call_over()) return;
                cur->flags = flags;
                flags = 0;
                const uint16_t node = static_cast<uint16_t>(read_number(p, end));
                cur = slot_for(node);
                *cur = CalloutEntry{node, 0, -1, -1};
                break;
            }
            case K_OPEN: cur->window_start = hour_of(read_number(p, end)); break;
            case K_CLOSE: cur->window_end = hour_of(read_number(p, end)); break;
            case K_QUOTE: p = past_quoted(p, end); break;
            default: break;
        }
    }
    cur->flags = flags;
}

// Only the last record of each node counts (the screen looks nodes up),
// so a network's call-out table holds one entry per node, in node order:
// at most 65,536 entries whatever the file's size.  The parse fills a
// table indexed by node, which is then packed.
struct NodeTable {
    CalloutEntry entry[65536];
    uint8_t seen[65536];
};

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

}  // namespace

void* (*net_alloc)(size_t size) = platform_block;

void* alloc_or_report(size_t size) {
    void* p = size < static_cast<size_t>(-1) ? net_alloc(size + 1) : nullptr;
    if (p) return p;
    door_newline();
    door_println("Not enough memory, needed %ld bytes.", static_cast<long>(size));
    door_newline();
    return nullptr;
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

size_t parse_callout(const unsigned char* data, size_t len, CalloutEntry* out, size_t capacity) {
    // Records beyond the capacity land in one nobody keeps.
    CalloutEntry unkept{0, 0, -1, -1};
    size_t made = 0;
    parse_records(data, len, [&](uint16_t) { return made < capacity ? &out[made++] : &unkept; });
    return made;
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

void load_callout() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    free_callout();
    if (const NetworkEntry* twin = twin_of(net, false)) {
        net->callouts = twin->callouts;
        net->callout_count = twin->callout_count;
        return;
    }
    char path[sizeof net->directory + 16];
    std::snprintf(path, sizeof path, "%sCALLOUT.NET", net->directory);
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return;
    size_t got = 0;
    unsigned char* buf = read_whole(h, length_of(h), &got, nullptr);
    platform.file_close(h);
    NodeTable* by_node = static_cast<NodeTable*>(need(sizeof(NodeTable), -1, buf));
    parse_records(buf, got, [by_node](uint16_t node) {
        by_node->seen[node] = 1;
        return &by_node->entry[node];
    });
    std::free(buf);
    size_t count = 0;
    for (uint8_t seen : by_node->seen) count += seen;
    CalloutEntry* table = static_cast<CalloutEntry*>(need((count + 2) * sizeof(CalloutEntry), -1, by_node));
    size_t made = 0;
    for (size_t node = 0; node < 65536; ++node)
        if (by_node->seen[node]) table[made++] = by_node->entry[node];
    std::free(by_node);
    net->callout_count = static_cast<long>(made);
    net->callouts = table;
}

void load_contact() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    free_contact();
    if (const NetworkEntry* twin = twin_of(net, true)) {
        net->contacts = twin->contacts;
        net->contact_count = twin->contact_count;
        return;
    }
    char path[sizeof net->directory + 16];
    std::snprintf(path, sizeof path, "%sCONTACT.NET", net->directory);
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return;
    size_t count = length_of(h) / CONTACT_RECORD_BYTES;
    // One block with room for the file's records and two more, read whole
    // and decoded in place: entry i lies below record i + 1's bytes, so no
    // record is overwritten before it has been decoded.
    static_assert(sizeof(ContactEntry) <= CONTACT_RECORD_BYTES, "entries are decoded in place");
    unsigned char* block = static_cast<unsigned char*>(need((count + 2) * CONTACT_RECORD_BYTES, h, nullptr));
    long got = count ? read_host_file(h, block, count * CONTACT_RECORD_BYTES) : 0;
    platform.file_close(h);
    // A file cut short while it was read keeps only its whole records.
    count = got > 0 ? static_cast<size_t>(got) / CONTACT_RECORD_BYTES : 0;
    for (size_t i = 0; i < count; ++i) {
        const ContactEntry c = decode_contact(block + i * CONTACT_RECORD_BYTES);
        std::memcpy(block + i * sizeof(ContactEntry), &c, sizeof c);
    }
    ContactEntry* table = reinterpret_cast<ContactEntry*>(block);
    net->contacts = table;
    net->contact_count = static_cast<long>(count);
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
