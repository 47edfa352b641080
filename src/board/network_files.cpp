// The current network's CALLOUT.NET, CONTACT.NET and DEAD.NET: reading
// them in pieces into the network's entry, the call-out parse, and the
// calling rule.
//
// Every size comes from a file's length (never from a count read out of
// it) and is bounded by one block.  The parse takes one byte at a time and
// keeps what a piece's end cuts short (a number, a quoted text) in its
// state, so the pieces of a file parse as the whole would.
#include "board/network_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/call_info.h"
#include "board/memory.h"
#include "platform/platform.h"

namespace {

// --- The call-out parse.

// A quoted text is passed over up to its closing quote, at most this far.
constexpr uint8_t QUOTE_REACH = 20;

constexpr CalloutEntry BLANK = {0, 0, -1, -1};

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the parse stands between two bytes: the record being read
// (options before the first record belong to none), the number being read
// for it, and what is left of a quoted text being passed over.
struct CalloutScan {
    CalloutEntry cur;
    bool open;                 // cur is a record of the file
    unsigned char number_for;  // '@', '(' or ')' while its number is read, else 0
    bool past_blanks;
    bool negative;
    uint32_t value;  // wraps; only its low 8 or 16 bits are kept, which wrapping leaves exact
    uint8_t quote_left;
};

void start_number(CalloutScan& s, unsigned char kind) {
    s.number_for = kind;
    s.past_blanks = false;
    s.negative = false;
    s.value = 0;
}

// The number has ended: its value goes where the byte before it says.
void end_number(CalloutScan& s) {
    const uint32_t v = s.negative ? 0u - s.value : s.value;
    const int8_t hour = static_cast<int8_t>(static_cast<uint8_t>(v));
    if (s.number_for == '@')
        s.cur.node = static_cast<uint16_t>(v);
    else if (s.number_for == '(')
        s.cur.window_start = hour;
    else
        s.cur.window_end = hour;
    s.number_for = 0;
}

// A number is read as atoi reads it: blanks, a sign, digits.
void number_byte(CalloutScan& s, unsigned char c) {
    if (!s.past_blanks) {
        if (is_space(c)) return;
        s.past_blanks = true;
        if (c == '-' || c == '+') {
            s.negative = c == '-';
            return;
        }
    }
    if (c >= '0' && c <= '9')
        s.value = s.value * 10u + static_cast<uint32_t>(c - '0');
    else
        end_number(s);
}

uint16_t flag_of(unsigned char c) {
    switch (c) {
        case '-': return CALLOUT_NOT_DAYTIME;
        case '=': return CALLOUT_NOT_WORKDAY;
        case '+': return CALLOUT_NEVER;
        case '~': return CALLOUT_NEVER_TOO;
        default: return 0;
    }
}

// One byte of the file.  A number's bytes count as options as well (a
// sign sets its bit); take gets each record once it is complete, at the
// next record or at the end of the file.
template <class Take>
void scan_byte(CalloutScan& s, unsigned char c, Take& take) {
    if (s.quote_left) {
        s.quote_left = c == '"' ? 0 : static_cast<uint8_t>(s.quote_left - 1);
        return;
    }
    if (s.number_for) number_byte(s, c);
    if (c == '"') {
        s.quote_left = QUOTE_REACH;
    } else if (c == '@') {
        if (s.open) take(s.cur);
        s.cur = BLANK;
        s.open = true;
        start_number(s, c);
    } else if (s.open) {
        if (c == '(' || c == ')') start_number(s, c);
        s.cur.flags = static_cast<uint16_t>(s.cur.flags | flag_of(c));
    }
}

template <class Take>
void scan_bytes(CalloutScan& s, const unsigned char* p, size_t n, Take& take) {
    for (size_t i = 0; i < n; ++i) scan_byte(s, p[i], take);
}

// The end of the file: a number cut short by it is whole.
template <class Take>
void finish_scan(CalloutScan& s, Take& take) {
    if (s.number_for) end_number(s);
    if (s.open) take(s.cur);
    s.open = false;
}

// Only the last record of each node counts (the screen looks nodes up), so
// the load keeps one entry per node, indexed by node: at most 65,536
// whatever the file's size, and the same few hundred KiB for every load.
struct NodeTable {
    CalloutEntry entry[65536];
    uint64_t seen[65536 / 64];
    size_t count;  // nodes seen
};
NodeTable by_node;

void take_by_node(const CalloutEntry& e) {
    uint64_t& word = by_node.seen[e.node >> 6];
    const uint64_t bit = 1ull << (e.node & 63);
    by_node.count += (word & bit) == 0;
    word |= bit;
    by_node.entry[e.node] = e;
}

// --- Files and tables.

NetworkEntry* current_entry() {
    if (current_network < 0 || current_network >= network_count || !networks) return nullptr;
    return &networks[current_network];
}

LoadResult no_memory(size_t size) {
    LoadResult r = load_result(LOAD_NO_MEMORY, nullptr);
    r.needed = static_cast<long>(size);
    return r;
}

size_t length_of(int h) {
    const long n = platform.file_length(h);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

struct NetPath {
    char text[PATH_BYTES + 16];
};

NetPath path_of(const NetworkEntry& net, const char* name) {
    NetPath p;
    std::snprintf(p.text, sizeof p.text, "%s%s", network_directory(net), name);
    return p;
}

// Another network whose files are the same ones as net's and whose table
// is loaded: it is shared, not read again.
const NetworkEntry* twin_of(const NetworkEntry& net, bool contacts) {
    for (int i = 0; i < network_count; ++i) {
        const NetworkEntry& other = networks[i];
        if (&other == &net || std::strcmp(network_directory(other), network_directory(net)) != 0) continue;
        if (contacts ? other.contacts != nullptr : other.callouts != nullptr) return &other;
    }
    return nullptr;
}

// Whether another network shares the block p.
bool shared_elsewhere(const NetworkEntry& net, const void* p) {
    for (int i = 0; i < network_count; ++i)
        if (&networks[i] != &net && (networks[i].callouts == p || networks[i].contacts == p)) return true;
    return false;
}

// The table of the nodes seen, in node order.  The block has room for two
// entries more than the nodes: the request, and so the figure the door
// reports when it fails, is the one the door has always made.
LoadResult pack_callouts(NetworkEntry* net) {
    const size_t bytes = (by_node.count + 2) * sizeof(CalloutEntry);
    CalloutEntry* table = static_cast<CalloutEntry*>(board_alloc(bytes));
    if (!table) return no_memory(bytes);
    size_t made = 0;
    for (size_t w = 0; w < 65536 / 64; ++w)
        for (uint64_t bits = by_node.seen[w]; bits; bits &= bits - 1)
            table[made++] = by_node.entry[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))];
    net->callouts = table;
    net->callout_count = static_cast<long>(made);
    return LoadResult{};
}

// The nodes whose contacts are listed, one bit each: those of the call-out
// table, or every node while that table is not loaded (yet).
void nodes_called(const NetworkEntry& net, uint64_t* set) {
    std::memset(set, net.callouts ? 0 : 0xFF, sizeof(ContactStream::called));
    for (long i = 0; net.callouts && i < net.callout_count; ++i)
        set[net.callouts[i].node >> 6] |= 1ull << (net.callouts[i].node & 63);
}

void start_stream(const NetworkEntry& net, int handle, uint64_t offset, bool whole_pass, ContactStream* s) {
    s->handle = handle;
    s->whole_pass = whole_pass;
    s->base = offset;
    s->at = s->got = 0;
    nodes_called(net, s->called);
}

uint32_t u32_at(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The byte of the file where the record next_contact gave last begins.
uint64_t last_record_offset(const ContactStream& s) { return s.base + s.at - CONTACT_RECORD_BYTES; }

// One block of at most this many bytes holds a contact table.
constexpr size_t CONTACT_BLOCK_BYTES = (NET_PIECE_BYTES / CONTACT_RECORD_BYTES) * CONTACT_RECORD_BYTES;

// The block for a file of records: its records and two more when fewer
// fit in one block (the figure the door has always reported), else one.
size_t contact_block_bytes(size_t records) {
    return records < CONTACT_BLOCK_BYTES / CONTACT_RECORD_BYTES - 2 ? (records + 2) * CONTACT_RECORD_BYTES
                                                                   : CONTACT_BLOCK_BYTES;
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

}  // namespace

size_t callout_capacity(const unsigned char* data, size_t len) {
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) n += data[i] == '@';
    return n;
}

size_t parse_callout(const unsigned char* data, size_t len, CalloutEntry* out, size_t capacity, size_t piece) {
    size_t made = 0;
    auto take = [&](const CalloutEntry& e) {
        if (made < capacity) out[made++] = e;
    };
    CalloutScan s{BLANK, false, 0, false, false, 0, 0};
    if (piece == 0) piece = len ? len : 1;
    for (size_t at = 0; at < len; at += piece) scan_bytes(s, data + at, smaller(piece, len - at), take);
    finish_scan(s, take);
    return made;
}

LoadResult load_callout() {
    NetworkEntry* net = current_entry();
    if (!net) return LoadResult{};
    free_callout();
    if (const NetworkEntry* twin = twin_of(*net, false)) {
        net->callouts = twin->callouts;
        net->callout_count = twin->callout_count;
        return LoadResult{};
    }
    const NetPath path = path_of(*net, "CALLOUT.NET");
    const int h = platform.file_open(path.text, FILE_READ);
    if (h < 0) return load_result(LOAD_MISSING, path.text);
    // One lock for the whole pass; it goes with the file's close.
    lock_host_file(h);
    size_t left = length_of(h);
    const size_t piece = smaller(left, NET_PIECE_BYTES);
    unsigned char* buf = static_cast<unsigned char*>(board_alloc(piece));
    if (!buf) {
        platform.file_close(h);
        return no_memory(piece);
    }
    std::memset(by_node.seen, 0, sizeof by_node.seen);
    by_node.count = 0;
    CalloutScan s{BLANK, false, 0, false, false, 0, 0};
    // A huge file must not keep a caller who hung up: each piece asks.
    while (left > 0 && !call_over()) {
        const long got = read_locked_bytes(h, buf, smaller(piece, left));
        if (got <= 0) break;
        scan_bytes(s, buf, static_cast<size_t>(got), take_by_node);
        left -= smaller(static_cast<size_t>(got), left);
    }
    finish_scan(s, take_by_node);
    platform.file_close(h);
    std::free(buf);
    return pack_callouts(net);
}

LoadResult load_contact() {
    NetworkEntry* net = current_entry();
    if (!net) return LoadResult{};
    free_contact();
    if (const NetworkEntry* twin = twin_of(*net, true)) {
        net->contacts = twin->contacts;
        net->contact_count = twin->contact_count;
        net->contact_rest = twin->contact_rest;
        return LoadResult{};
    }
    const NetPath path = path_of(*net, "CONTACT.NET");
    const int h = platform.file_open(path.text, FILE_READ);
    if (h < 0) return load_result(LOAD_MISSING, path.text);
    lock_host_file(h);
    const size_t bytes = contact_block_bytes(length_of(h) / CONTACT_RECORD_BYTES);
    ContactEntry* table = static_cast<ContactEntry*>(board_alloc(bytes));
    if (!table) {
        platform.file_close(h);
        return no_memory(bytes);
    }
    const long capacity = static_cast<long>(bytes / sizeof(ContactEntry));
    ContactStream s;
    start_stream(*net, h, 0, true, &s);
    long kept = 0;
    uint64_t rest = 0;
    ContactEntry c;
    while (next_contact(&s, &c)) {
        if (kept == capacity) {
            rest = last_record_offset(s);
            break;
        }
        table[kept++] = c;
    }
    close_contact_rest(&s);
    net->contacts = table;
    net->contact_count = kept;
    net->contact_rest = rest;
    return LoadResult{};
}

void free_callout() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    if (!shared_elsewhere(*net, net->callouts)) std::free(net->callouts);
    net->callouts = nullptr;
    net->callout_count = 0;
}

void free_contact() {
    NetworkEntry* net = current_entry();
    if (!net) return;
    if (!shared_elsewhere(*net, net->contacts)) std::free(net->contacts);
    net->contacts = nullptr;
    net->contact_count = 0;
    net->contact_rest = 0;
}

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

uint64_t contact_rest_offset(const NetworkEntry& net) { return net.contacts ? net.contact_rest : 0; }

LoadResult open_contact_rest(const NetworkEntry& net, ContactStream* s) {
    s->handle = -1;
    s->at = s->got = 0;
    const uint64_t offset = contact_rest_offset(net);
    if (offset == 0) return LoadResult{};
    const NetPath path = path_of(net, "CONTACT.NET");
    const int h = platform.file_open(path.text, FILE_READ);
    if (h < 0) return load_result(LOAD_MISSING, path.text);
    start_stream(net, h, offset, false, s);
    if (platform.file_seek(h, static_cast<long>(offset)) != static_cast<long>(offset)) close_contact_rest(s);
    return LoadResult{};
}

bool next_contact(ContactStream* s, ContactEntry* out) {
    while (s->handle >= 0) {
        for (; s->at + CONTACT_RECORD_BYTES <= s->got; s->at += CONTACT_RECORD_BYTES) {
            const unsigned char* rec = s->piece + s->at;
            const uint16_t node = static_cast<uint16_t>(rec[0] | rec[1] << 8);
            const uint32_t pending = u32_at(rec + 30);
            if (pending == 0 || !((s->called[node >> 6] >> (node & 63)) & 1)) continue;
            *out = ContactEntry{node, u32_at(rec + 10), u32_at(rec + 14), u32_at(rec + 18), pending};
            s->at += CONTACT_RECORD_BYTES;
            return true;
        }
        // The load holds one lock for its pass; the rest takes one for each
        // piece, since its rows go out at the caller's pace and the host
        // must not wait for that.
        s->base += s->got;
        const long got = call_over() ? 0
                         : s->whole_pass ? read_locked_bytes(s->handle, s->piece, sizeof s->piece)
                                         : read_host_file(s->handle, s->piece, sizeof s->piece);
        s->at = 0;
        s->got = got > 0 ? static_cast<size_t>(got) : 0;
        if (s->got < CONTACT_RECORD_BYTES) break;
    }
    close_contact_rest(s);
    return false;
}

void close_contact_rest(ContactStream* s) {
    if (s->handle >= 0) platform.file_close(s->handle);
    s->handle = -1;
    s->at = s->got = 0;
}

long dead_net_length(const NetworkEntry& net) {
    const int h = platform.file_open(path_of(net, "DEAD.NET").text, FILE_READ);
    if (h < 0) return -1;
    const long length = platform.file_length(h);
    platform.file_close(h);
    return length < 0 ? 0 : length;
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
    const LocalTime t = plat_local_now();
    return callout_allowed_at(net->callouts[index], t.weekday, t.hour, t.minute);
}
