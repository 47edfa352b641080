// Most lines of a bulletin fit the screen and hold nothing but text and
// colour codes.  Such a line needs none of write_row's passes (the line
// copied out of the file's buffer, the cut, the trim, centring, removing
// Ctrl-A): it is made straight from the file's buffer, whose control
// bytes one scan has found for all its lines, by copying the text
// between them thirty-two bytes at a time and putting each colour code's
// sequence in its place.  The bytes are exactly those the general path
// sends for the line; a line this pass is not sure of is left to that
// path.
#include "term/plain_line.h"

#include <cstring>

#include "platform/byte_scan.h"
#include "term/output.h"

namespace {

constexpr size_t FILE_LINE_MOST = 254;  // what one line read gives
constexpr int NO_SLOT = 8;              // the empty sequence

// Bytes that change what the general path does with a line: a
// terminator, Ctrl-A (removed), a backspace (a column back), ESC (an
// escape takes no room), and a CR but in a CR LF.  Any other control
// byte takes a column and goes out as it is.
bool needs_general_path(unsigned char c) {
    return c == 0x00 || c == 0x01 || c == '\b' || c == '\r' || c == 0x1b;
}

// The text's bytes from..to: thirty-two at once, as nearly every run
// between colour codes is shorter; what lands past the run in out is
// overwritten by what follows it.
void copy_run(const char* text, size_t from, size_t to, char* out, size_t& o) {
    std::memcpy(out + o, text + from, 32);
    for (size_t k = from + 32; k < to; k += 16) std::memcpy(out + o + (k - from), text + k, 16);
    o += to - from;
}

void put_colour(const SlotColours& colours, int slot, char* out, size_t& o) {
    std::memcpy(out + o, colours.seq[slot], sizeof colours.seq[slot]);
    o += colours.len[slot];
}

// The offsets of the control bytes of 64 bytes of text at base, set in
// bits, put at out: eight are written whatever the count (nearly every
// 64 bytes hold fewer), so that how many there are costs no branch until
// there are more.  Returns the count.
size_t put_offsets(uint64_t bits, size_t base, uint16_t* out) {
    const size_t count = static_cast<size_t>(count_bits64(bits));
    for (int k = 0; k < 8; ++k) {
        out[k] = static_cast<uint16_t>(base + static_cast<size_t>(__builtin_ctzll(bits | 1ull << 63)));
        bits &= bits - 1;
    }
    for (size_t k = 8; bits != 0; ++k) {
        out[k] = static_cast<uint16_t>(base + static_cast<size_t>(__builtin_ctzll(bits)));
        bits &= bits - 1;
    }
    return count;
}

}  // namespace

void take_slot_colours(SlotColours* colours) {
    for (int slot = 0; slot <= NO_SLOT; ++slot) {
        const int len = slot < NO_SLOT ? slot_color(slot, colours->seq[slot]) : 0;
        if (len <= 0) std::memset(colours->seq[slot], 0, sizeof colours->seq[slot]);
        colours->len[slot] = static_cast<uint8_t>(len > 0 ? len : 0);
    }
}

void plain_scan(PlainScan* scan, const char* text, size_t len) {
    if (len > PLAIN_TEXT_MOST) len = PLAIN_TEXT_MOST;
    size_t n = 0;
    for (size_t base = 0; base < len; base += 64) {
        uint64_t bits = control_bytes64(text + base);
        if (len - base < 64) bits &= (1ull << (len - base)) - 1;
        n += put_offsets(bits, base, scan->at + n);
    }
    scan->at[n] = static_cast<uint16_t>(len);
    scan->len = len;
    scan->next = 0;
}

long plain_line_bytes(PlainScan& scan, const char* text, size_t from, int width, const SlotColours& colours,
                      char* out, size_t* used) {
    size_t i = scan.next;
    while (scan.at[i] < from) ++i;
    const size_t end = from + FILE_LINE_MOST < scan.len ? from + FILE_LINE_MOST : scan.len;
    size_t o = 0, codes = 0, run = from, at = from;
    for (;; ++i) {
        at = scan.at[i];
        if (at >= end) return -1;  // no line end within one line read
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == 0x03) {
            // A colour code takes the byte after it, whatever it is, and
            // no room; only a slot digit gives a sequence.
            if (at + 1 == end) return -1;
            const unsigned char slot = static_cast<unsigned char>(text[at + 1]);
            if (slot < 0x20 && (needs_general_path(slot) || slot == '\n')) return -1;
            copy_run(text, run, at, out, o);
            const unsigned digit = static_cast<unsigned>(slot) - '0';
            put_colour(colours, digit < 8 ? static_cast<int>(digit) : NO_SLOT, out, o);
            if (slot < 0x20) ++i;  // the code's own
            run = at + 2;
            ++codes;
            continue;
        }
        if (c == '\n' || (c == '\r' && at + 1 < end && text[at + 1] == '\n')) break;
        if (needs_general_path(c) || (c == 0x02 && at == from)) return -1;
        // Any other control byte takes a column, in the run.
    }
    scan.next = i + 1;
    const size_t body = at - from;
    if (body - 2 * codes > static_cast<size_t>(width - 1)) return -1;
    copy_run(text, run, at, out, o);

    // give_line_end's rule: an LF alone is followed by a CR.
    const char* ending = text[at] == '\n' ? "\n\r" : "\r\n";
    *used = body + (text[at] == '\n' ? 1 : 2);
    // The normal colour before each line end and after the last, and
    // after the CR the one door_write_bytes gives a fresh screen line.
    if (body > 0) put_colour(colours, 0, out, o);
    for (int k = 0; k < 2; ++k) {
        out[o++] = ending[k];
        if (ending[k] == '\r') put_colour(colours, 0, out, o);
        put_colour(colours, 0, out, o);
    }
    return static_cast<long>(o);
}
