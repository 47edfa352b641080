// Colour and output: the attribute-to-SGR mapping, the colour slots, and the
// single path by which bytes reach the caller (door_write), which also keeps
// the copy of the current screen line that chat puts back.
#include "term/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "board/call_info.h"
#include "platform/platform.h"
#include "serial/uart.h"
#include "board/user_record.h"

char line_copy[512];

namespace {

constexpr size_t LINE_COPY_MAX = sizeof(line_copy) - 1;
constexpr size_t OUT_BUF = 512;

// The slots used before the caller's own record is read (ANSI order).
constexpr uint8_t builtin_slots[8] = {0x07, 0x0E, 0x0B, 0x0D, 0x4F, 0x02, 0x89, 0x04};

// PC colour number n is ANSI colour pc_to_ansi[n].
constexpr unsigned pc_to_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// An attribute's sequence, put together by hand.  Returns its length.
constexpr size_t make_sequence(uint8_t attr, char* buf, bool pc_order) {
    unsigned fg = attr & 0x07;
    unsigned bg = (attr >> 4) & 0x07;
    if (pc_order) {
        fg = pc_to_ansi[fg];
        bg = pc_to_ansi[bg];
    }
    size_t n = 0;
    buf[n++] = '\x1b';
    buf[n++] = '[';
    buf[n++] = '0';
    if (attr & 0x08) buf[n++] = ';', buf[n++] = '1';
    if (attr & 0x80) buf[n++] = ';', buf[n++] = '5';
    buf[n++] = ';', buf[n++] = '3', buf[n++] = static_cast<char>('0' + fg);
    buf[n++] = ';', buf[n++] = '4', buf[n++] = static_cast<char>('0' + bg);
    buf[n++] = 'm';
    buf[n] = '\0';
    return n;
}

// Text display asks for a sequence at every colour code and line end, so
// every one is made before the program starts: a sequence depends on
// nothing but its attribute and the order of its colour numbers.
struct Sequences {
    char bytes[2][256][16];
    uint8_t len[2][256];
};

constexpr Sequences make_sequences() {
    Sequences s{};
    for (int pc = 0; pc < 2; ++pc)
        for (int attr = 0; attr < 256; ++attr)
            s.len[pc][attr] =
                static_cast<uint8_t>(make_sequence(static_cast<uint8_t>(attr), s.bytes[pc][attr], pc == 1));
    return s;
}

constexpr Sequences sequences = make_sequences();

size_t build_sequence(uint8_t attr, char* buf, bool pc_order) {
    if (!call_info.ansi || attr == 0x00 || attr == 0x80) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, sequences.bytes[pc_order][attr], 16);
    return sequences.len[pc_order][attr];
}

// Keeps c in the copy of the screen line, whose length is `kept`.
void keep_in_line_copy(unsigned char c, size_t& kept) {
    if (c == 8) {
        if (kept > 0) line_copy[--kept] = '\0';
    } else if (c == 27 || c >= 32) {
        // Past the copy's room the rest of an over-long line is not kept.
        if (kept < LINE_COPY_MAX) {
            line_copy[kept++] = static_cast<char>(c);
            line_copy[kept] = '\0';
        }
    }
}

bool kept_as_is(char c) { return static_cast<unsigned char>(c) >= 32 || c == 27; }

// Bytes looked at together, in the compiler's vector operations.
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Bytes8 __attribute__((vector_size(8)));

// Whether any of n (8 or 16) bytes at p is one the copy does not keep as
// it is: a control byte other than ESC.
template <typename Bytes>
bool any_not_kept(const char* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    const auto not_kept = (v < 32) & (v != 27);
    uint64_t words[sizeof v / 8];
    std::memcpy(words, &not_kept, sizeof words);
    uint64_t any = 0;
    for (const uint64_t w : words) any |= w;
    return any != 0;
}

// How many bytes from the front of run the copy keeps as they are: sixteen
// at a time, then eight, and the last few and the one that stops it
// alone.
size_t kept_prefix(const char* run, size_t n) {
    size_t i = 0;
    while (i + 16 <= n && !any_not_kept<Bytes16>(run + i)) i += 16;
    while (i + 8 <= n && !any_not_kept<Bytes8>(run + i)) i += 8;
    while (i < n && kept_as_is(run[i])) ++i;
    return i;
}

// The same for a run of bytes without a CR: the pieces between control
// bytes are copied whole.
void keep_run_in_line_copy(const char* run, size_t n, size_t& kept) {
    size_t i = 0;
    while (i < n) {
        const size_t j = i + kept_prefix(run + i, n - i);
        const size_t room = LINE_COPY_MAX - kept;
        const size_t take = j - i < room ? j - i : room;
        std::memcpy(line_copy + kept, run + i, take);
        kept += take;
        line_copy[kept] = '\0';
        if (j < n) keep_in_line_copy(static_cast<unsigned char>(run[j]), kept);
        i = j + 1;
    }
}

}  // namespace

char* color_string(uint8_t attr, char* buf) {
    build_sequence(attr, buf, false);
    return buf;
}

char* color_string_pc(uint8_t attr, char* buf) {
    build_sequence(attr, buf, true);
    return buf;
}

// Points into the table made before the program started, which nothing
// writes: any number of these may stand in one statement.
const char* color(uint8_t attr) {
    if (!call_info.ansi || attr == 0x00 || attr == 0x80) return "";
    return sequences.bytes[0][attr];
}

int slot_color(int slot, char* seq) {
    if (caller_record_loaded) {
        if (slot < 0 || slot > 9) return -1;
        bool color_on = user_u16(caller_record, USER_STATUS_FLAGS) & 0x0002;
        uint16_t base = color_on ? USER_COLORS : USER_MONO_COLORS;
        return static_cast<int>(build_sequence(user_u8(caller_record, static_cast<uint16_t>(base + slot)), seq, true));
    }
    if (slot < 0 || slot > 7) return -1;
    return static_cast<int>(build_sequence(builtin_slots[slot], seq, false));
}

void set_color(int slot) {
    char seq[16];
    const int len = slot_color(slot, seq);
    if (len >= 0) door_write_bytes(seq, static_cast<size_t>(len));
}

namespace {

// The caller's bytes on their way out.  A remote caller's line is telnet
// on some hop, where 0xFF starts a command (0xFF 0xFA swallows everything
// up to 0xFF 0xF0), and not every host's relay doubles it; CP437 shows it
// as a blank, so a blank is what a remote caller gets.  A local screen
// keeps the byte.
void send(const char* data, size_t len) {
    if (!call_info.remote) {
        platform.write(data, len);
        return;
    }
    for (const char* ff; len > 0 && (ff = static_cast<const char*>(std::memchr(data, 0xFF, len))) != nullptr;) {
        const size_t before = static_cast<size_t>(ff - data);
        if (before > 0) platform.write(data, before);
        platform.write(" ", 1);
        data += before + 1;
        len -= before + 1;
    }
    if (len > 0) platform.write(data, len);
}

}  // namespace

void door_write(const char* text) { door_write_bytes(text, std::strlen(text)); }

void door_write_bytes(const char* data, size_t len) {
    if (call_over()) return;
    size_t from = 0;  // where the text after the last CR so far starts
    char seq[16];
    int seq_len = -1;
    for (const char* cr; (cr = static_cast<const char*>(std::memchr(data + from, 13, len - from))) != nullptr;) {
        const size_t end = static_cast<size_t>(cr - data) + 1;
        send(data + from, end - from);
        from = end;
        // A CR starts a fresh screen line in the normal colour (set_color(0),
        // written here: its sequence holds no CR).
        line_copy[0] = '\0';
        seq_len = slot_color(0, seq);
        if (seq_len >= 0 && call_over()) return;
        if (seq_len > 0) platform.write(seq, static_cast<size_t>(seq_len));
    }
    // Only what follows the last CR stays in the copy of the screen line.
    size_t kept = std::strlen(line_copy);
    if (seq_len > 0) keep_run_in_line_copy(seq, static_cast<size_t>(seq_len), kept);
    keep_run_in_line_copy(data + from, len - from, kept);
    if (from < len) send(data + from, len - from);
}

void door_write_made(const char* data, size_t len) {
    if (call_over()) return;
    size_t from = len;  // just past the last CR, or 0 when none
    while (from > 0 && data[from - 1] != 13) --from;
    size_t kept = 0;
    if (from > 0)
        line_copy[0] = '\0';
    else
        kept = std::strlen(line_copy);
    keep_run_in_line_copy(data + from, len - from, kept);
    send(data, len);
}

void door_printf(const char* fmt, ...) {
    char buf[OUT_BUF];
    buf[0] = '\0';  // a format that fails writes nothing
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    door_write(buf);
}

void door_println(const char* fmt, ...) {
    char end[16 + 2];
    color_string(0x07, end);
    std::strcat(end, "\r\n");
    // The text is cut, if it must be, so that the line end always fits.
    char buf[OUT_BUF];
    buf[0] = '\0';
    size_t room = sizeof buf - std::strlen(end);
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, room, fmt, ap);
    va_end(ap);
    std::strcat(buf, end);
    door_write(buf);
}

void door_newline() { door_write("\r\n"); }

void clear_screen() {
    if (call_info.ansi)
        door_printf("\x1b[2J\x1b[H");  // VT100-class terminals do not home on 2J
    else
        door_printf("\f");
}

char* center_text(char* text) {
    if (text[0] == 0x02) std::memmove(text, text + 1, std::strlen(text));
    size_t len = std::strlen(text);
    int visible = 0;
    for (size_t i = 0; i < len; ++i) {
        if (text[i] == 0x03) {
            if (i + 1 < len) ++i;
        } else if (text[i] == 0x1b) {
            while (i + 1 < len && text[i + 1] != 'm') ++i;
            if (i + 1 < len) ++i;
        } else {
            ++visible;
        }
    }
    int width = display_width();
    if (visible >= width) return text;
    size_t pad = static_cast<size_t>((width - visible) / 2);
    if (pad > 41) pad = 41;
    // The buffer holds at most 255 characters of padded text.
    if (len >= 255) return text;
    if (len + pad > 255) pad = 255 - len;
    std::memmove(text + pad, text, len + 1);
    std::memset(text, ' ', pad);
    return text;
}

int display_width() {
    int w = call_info.screen_width;
    return w < 2 ? 80 : w;
}

void draw_input_field(int width) {
    if (!call_info.ansi) return;
    if (width > 79) width = 79;
    if (width < 0) width = 0;
    char spaces[80];
    std::memset(spaces, ' ', static_cast<size_t>(width));
    spaces[width] = '\0';
    door_printf("%s%s\x1b[%uD", color(0x4F), spaces, static_cast<unsigned>(width));
    if (std::strlen(line_copy) > static_cast<size_t>(width)) line_copy[width] = '\0';
}

namespace {

void write_formatted(void (*out)(const char*, size_t), const char* fmt, va_list ap) {
    char buf[OUT_BUF];
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (n < 0) return;
    out(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

}  // namespace

void plain_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_formatted(platform.write, fmt, ap);
    va_end(ap);
}

void error_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    write_formatted(platform.error_write, fmt, ap);
    va_end(ap);
}

void reset_output() { line_copy[0] = '\0'; }
