// Sysop-written text on the caller's screen: the Ctrl-C colour codes, word
// wrap to the caller's width, whole files with or without paging, and one
// random line of a counted file.
#include "term/display.h"

#include <cstdlib>
#include <cstring>

#include "board/call_info.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/plain_line.h"
#include "term/text_file.h"

namespace {

// A file line: up to 254 characters, then the CR and LF show_line may add
// and the terminator, with room for centring.
constexpr int LINE_READ = 255;  // text_gets size: at most 254 characters
constexpr int LINE_BUF = 300;

bool is_slot_digit(char c) { return c >= '0' && c <= '7'; }
bool is_line_end(char c) { return c == '\0' || c == '\r' || c == '\n'; }

void remove_byte(char* text, char unwanted) {
    text = std::strchr(text, unwanted);
    if (text == nullptr) return;
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (*in != unwanted) *out++ = *in;
    *out = '\0';
}

void give_line_end(char* text) {
    if (std::strchr(text, '\r') && std::strchr(text, '\n')) return;
    if (!std::strchr(text, '\r')) std::strcat(text, "\r");
    if (!std::strchr(text, '\n')) std::strcat(text, "\n");
}

// A row's bytes and colour sequences, gathered to go out in one piece.
struct Gathered {
    char bytes[1024];
    size_t len = 0;
};

void send(Gathered& g) {
    if (g.len > 0) door_write_bytes(g.bytes, g.len);
    g.len = 0;
}

void gather(Gathered& g, const char* data, size_t n) {
    if (g.len + n > sizeof g.bytes) send(g);
    if (n > sizeof g.bytes) {
        door_write_bytes(data, n);
        return;
    }
    std::memcpy(g.bytes + g.len, data, n);
    g.len += n;
}

// The sequence is made in place, where it goes out.
void gather_color(Gathered& g, int slot) {
    constexpr size_t room = 16;  // what slot_color may write
    if (g.len + room > sizeof g.bytes) send(g);
    const int len = slot_color(slot, g.bytes + g.len);
    if (len > 0) g.len += static_cast<size_t>(len);
}

// Where the next row of text ends: the first byte that does not fit in
// screen_width - 1 columns, moved back to a break when one stands near.
size_t row_cut(const char* text) {
    const int width = display_width();
    const int limit = width - 1;
    // No byte is wider than a column: a text of no more bytes fits.
    const size_t len = std::strlen(text);
    if (len <= static_cast<size_t>(limit)) return len;
    int used = 0;
    size_t i = 0;
    while (text[i]) {
        // A run of bytes of a column each, taken whole unless it crosses
        // the limit: used never passes the limit here.
        const size_t run = std::strcspn(text + i, "\x03\x1b\b\r\n");
        if (used + static_cast<long>(run) > limit) {
            i += static_cast<size_t>(limit - used);
            break;
        }
        used += static_cast<int>(run);
        i += run;
        const char c = text[i];
        if (c == 0x03) {
            i += text[i + 1] ? 2 : 1;
        } else if (c == 0x1b) {
            const char* m = std::strchr(text + i, 'm');
            i = m != nullptr ? static_cast<size_t>(m - text) + 1 : len;
        } else if (c != '\0') {
            if (c == '\b') --used;
            ++i;
        }
    }
    if (!text[i]) return i;

    const size_t cut = i;
    for (size_t j = cut + 1; j-- > 0;) {
        char c = text[j];
        bool is_break = (c == ' ' || c == '\n' || c == '\b') && (j == 0 || text[j - 1] != 0x03);
        if (!is_break) continue;
        if (cut - j < static_cast<size_t>(width / 2)) return j;
        break;
    }
    return cut;
}

// Takes one row off the front of text and writes it.
void write_row(char* text, int& abort_flag) {
    size_t cut = row_cut(text);
    // The row is written from the text itself, ended for the moment at the
    // cut and without one trailing space.
    size_t row_end = (cut > 0 && text[cut - 1] == ' ') ? cut - 1 : cut;
    char saved = text[row_end];
    text[row_end] = '\0';
    write_colored(text, abort_flag, true);
    text[row_end] = saved;
    delete_chars(text, 0, static_cast<int>(cut));
}

void centre_if_marked(char* line) {
    if (line[0] == 0x02) center_text(line);
}

bool open_or_report(TextFile* f, const char* path) {
    if (text_open(f, path)) return true;
    door_println("%s not found!", path);
    door_newline();
    return false;
}

// The page prompt; true when the caller wants the rest without stopping.
bool ask_continuous() {
    door_printf("%s[C]ontinuous or [N]ext Page: ", color(0x0B));
    int k = 0;
    for (;;) {
        k = get_key();
        k = ascii_upper(k);
        if (k == 'C' || k == 'N' || call_ended) break;
    }
    door_printf("%c", k);
    for (int i = 0; i < 30; ++i) door_printf("\b \b");
    door_printf("%s", color(0x07));
    return k == 'C';
}

// Plain lines (plain_line.h), made straight from the file's buffer and
// gathered to go out a platform buffer-full at a time.
constexpr size_t PLAIN_BATCH = 4096;
struct PlainLines {
    SlotColours colours;
    PlainScan scan;
    unsigned long scanned = 0;  // the read of the file that scan is of
    char bytes[PLAIN_BATCH + PLAIN_LINE_ROOM];
    size_t len = 0;
    PlainLines() { take_slot_colours(&colours); }
};

static_assert(PLAIN_TEXT_SLACK <= TEXT_READ_SLACK && PLAIN_TEXT_MOST >= TEXT_READ_BYTES,
              "a file's buffer is scanned whole, where it is");

void send_plain(PlainLines& p) {
    if (p.len > 0) door_write_made(p.bytes, p.len);
    p.len = 0;
}

// The line at the front of f's buffer, when it is plain: made, gathered
// and taken, after the key look write_row makes before a row (what is
// gathered goes out before the key acts).  false, with nothing taken,
// for any other line or when no whole line is buffered.
bool take_plain_line(TextFile* f, PlainLines& p, int& abort_flag) {
    const TextBuffer b = text_buffer(f);
    if (b.taken == b.len) return false;
    if (p.scanned != b.read) {
        plain_scan(&p.scan, b.bytes, b.len);
        p.scanned = b.read;
    }
    size_t used = 0;
    const size_t looked_from = p.scan.next;
    long n = plain_line_bytes(p.scan, b.bytes, b.taken, display_width(), p.colours, p.bytes + p.len, &used);
    if (n < 0) return false;
    abort_flag = 0;
    if (key_waiting()) {
        send_plain(p);
        check_abort(abort_flag);
        if (!abort_flag && !call_ended) {
            // The line is made again in the colours the key left.
            take_slot_colours(&p.colours);
            p.scan.next = looked_from;
            n = plain_line_bytes(p.scan, b.bytes, b.taken, display_width(), p.colours, p.bytes, &used);
        }
    }
    text_take(f, used);
    if (n < 0 || abort_flag || call_ended) return true;
    p.len += static_cast<size_t>(n);
    if (p.len >= PLAIN_BATCH) send_plain(p);
    return true;
}

}  // namespace

void write_colored(const char* text, int& abort_flag, bool key_check) {
    if (call_ended) {
        abort_flag = 1;
        return;
    }
    abort_flag = 0;
    Gathered out;
    // A key is looked for once a row, before its first byte.  A row goes
    // out in microseconds and the platform looks at its sources only every
    // few milliseconds, so a look per row notices a key as soon as one per
    // character would; and what the key does (a pause, an abort, chat)
    // comes before any of the row goes out.
    if (key_check && key_waiting()) check_abort(abort_flag);
    for (size_t i = 0; abort_flag == 0 && text[i] && !call_ended; ++i) {
        if (text[i] == 0x03) {
            if (is_slot_digit(text[i + 1]) && call_info.ansi) gather_color(out, text[i + 1] - '0');
            if (text[i + 1]) ++i;
        } else {
            // Plain bytes are taken as one run, up to a colour code or up
            // to a line end's colour.
            const size_t from = i;
            i += std::strcspn(text + i + 1, call_info.ansi ? "\x03\r\n" : "\x03");
            gather(out, text + from, i + 1 - from);
        }
        if (is_line_end(text[i + 1]) && call_info.ansi) gather_color(out, 0);
    }
    send(out);
}

void wrap_text(char* text, int& abort_flag) {
    abort_flag = 0;
    remove_byte(text, 0x01);
    check_abort(abort_flag);
    if (!text[0]) {
        door_newline();
        return;
    }
    while (abort_flag == 0 && text[0] && !call_ended) {
        write_row(text, abort_flag);
        if (text[0] || abort_flag) door_newline();
    }
}

void show_line(char* text, int& abort_flag) {
    if (abort_flag) return;
    give_line_end(text);
    wrap_text(text, abort_flag);
}

void show_text_file(const char* path) {
    if (call_ended) return;
    TextFile f;
    if (!open_or_report(&f, path)) return;
    char line[LINE_BUF];
    int abort_flag = 0;
    PlainLines plain;
    while (abort_flag == 0 && !call_ended) {
        if (take_plain_line(&f, plain, abort_flag)) continue;
        send_plain(plain);
        if (!text_gets(&f, line, LINE_READ)) break;
        centre_if_marked(line);
        show_line(line, abort_flag);
    }
    send_plain(plain);
    text_close(&f);
    door_newline();
}

void show_file(const char* path) {
    if (call_ended) return;
    TextFile f;
    if (!open_or_report(&f, path)) return;
    char line[LINE_BUF];
    int rows_on_page = 0;
    bool continuous = false;
    PlainLines plain;
    while (!call_ended) {
        // Abort keys only cut the row being written short; the file goes on.
        int abort_flag = 0;
        if (!take_plain_line(&f, plain, abort_flag)) {
            send_plain(plain);
            if (!text_gets(&f, line, LINE_READ)) break;
            centre_if_marked(line);
            give_line_end(line);
            remove_byte(line, 0x01);
            while (line[0] && !call_ended) {
                write_row(line, abort_flag);
                if (line[0]) door_newline();
            }
        }
        if (continuous) continue;
        // A page goes out a line at a time; the rest of a file the caller
        // asked for without stopping goes out a buffer at a time.
        send_plain(plain);
        plat_flush();
        if (++rows_on_page == call_info.screen_lines && !call_ended) {
            continuous = ask_continuous();
            rows_on_page = 0;
        }
    }
    send_plain(plain);
    text_close(&f);
    door_newline();
}

namespace {

// A counted file's count: the number its first line gives in its first
// four characters (the rest of a longer line reads as an entry).
int32_t read_entry_count(TextFile* f, char* line) {
    text_gets(f, line, 5);
    return static_cast<int32_t>(std::strtol(line, nullptr, 10));
}

bool read_entry(TextFile* f, char* out) { return text_gets(f, out, LINE_READ); }

}  // namespace

long count_entries(const char* path, int32_t* counted) {
    TextFile f;
    if (!text_open(&f, path)) return -1;
    char line[LINE_BUF] = "";
    *counted = read_entry_count(&f, line);
    long entries = 0;
    while (!call_over() && read_entry(&f, line)) ++entries;
    text_close(&f);
    return entries;
}

int show_random_entry(const char* path) {
    if (call_ended) return 1;
    TextFile f;
    if (!text_open(&f, path)) return 1;
    char line[LINE_BUF] = "";
    char next[LINE_BUF];
    int32_t count = read_entry_count(&f, line);
    platform.seed_random(static_cast<unsigned>(platform.now()));
    int32_t r = platform.random15();
    int32_t chosen = count * r / 32768 + 1;
    for (int32_t n = 0; n < chosen && !call_over() && read_entry(&f, next); ++n) std::strcpy(line, next);
    text_close(&f);
    centre_if_marked(line);
    int abort_flag = 0;
    show_line(line, abort_flag);
    return 0;
}

void delete_chars(char* text, int pos, int count) {
    size_t len = std::strlen(text);
    if (pos < 0 || count <= 0 || static_cast<size_t>(pos) >= len) return;
    size_t from = static_cast<size_t>(pos) + static_cast<size_t>(count);
    if (from > len) from = len;
    std::memmove(text + pos, text + from, len - from + 1);
}
