// The host's drop file: reading it into call_info, the line splitter that
// KESP.CFG shares, and the two flags of the call (call_ended, chat_active).
//
// Every text field is bounded by its capacity and a longer line is cut,
// except the paths: a directory or file name is taken whole or, when it
// would not fit a path, not at all.  Lines that are missing read as the
// empty text or 0, so a short or damaged drop file still gives a call that
// runs to its goodbye.
#include "board/call_info.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/host_layout.h"
#include "platform/platform.h"

CallInfo call_info;
bool call_ended;
bool chat_active;
RefusedLines refused_drop_lines;

bool call_over() {
    if (!call_ended && platform.caller_gone && platform.caller_gone()) call_ended = true;
    return call_ended;
}

DataFilePath data_file_path(const char* name) {
    DataFilePath p;
    std::snprintf(p.text, sizeof p.text, "%s%s", call_info.data_dir, name);
    return p;
}

namespace {

constexpr int MAX_LINES = 50;

// A remaining time far beyond any real call; keeps the clock arithmetic of
// the time-left checks away from overflow.
constexpr double MAX_SECONDS_LEFT = 10000000.0;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies at most cap characters of text (or "" for nullptr) into out,
// which has room for cap + 1 bytes.
void copy_text(char* out, size_t cap, const char* text) {
    size_t n = 0;
    if (text) {
        while (n < cap && text[n]) ++n;
        std::memcpy(out, text, n);
    }
    out[n] = '\0';
}


void refuse_line(int line) {
    RefusedLines& r = refused_drop_lines;
    if (r.count < static_cast<int>(sizeof r.line / sizeof r.line[0])) r.line[r.count++] = line;
}

// A directory line into its path field; one that would not fit is
// refused.  False when refused.
bool take_directory(char* dir, size_t size, const char* text, int line) {
    if (copy_directory(dir, size, text ? text : "")) return true;
    refuse_line(line);
    return false;
}

// The sysop log: the text-files directory followed by line 19, whole.
void take_log_path(char* out, size_t size, const char* dir, const char* name) {
    out[0] = '\0';
    const size_t d = std::strlen(dir), n = name ? std::strlen(name) : 0;
    if (d + n >= size) {
        refuse_line(DROP_PATH_LAST_LINE);
        return;
    }
    std::memcpy(out, dir, d);
    if (n) std::memcpy(out + d, name, n);
    out[d + n] = '\0';
}

long number_line(const TextLines& t, int n) {
    const char* s = text_line(t, n);
    return s ? parse_number(s) : 0;
}

uint16_t low16(long v) { return static_cast<uint16_t>(static_cast<unsigned long>(v)); }
int16_t low16s(long v) { return static_cast<int16_t>(low16(v)); }
uint32_t low32(long v) { return static_cast<uint32_t>(static_cast<unsigned long>(v)); }
int32_t low32s(long v) { return static_cast<int32_t>(low32(v)); }

// The decimal real at the start of s (sign, digits, fraction, exponent),
// copied into out; the C library would also take hex, "inf" and "nan".
void decimal_prefix(const char* s, char* out, size_t size) {
    size_t n = 0;
    auto take = [&](bool ok) {
        if (!ok || n + 1 >= size) return false;
        out[n++] = *s++;
        return true;
    };
    auto digits = [&] {
        size_t had = n;
        while (*s >= '0' && *s <= '9' && take(true)) {
        }
        return n > had;
    };
    take(*s == '+' || *s == '-');
    bool whole = digits();
    bool fraction = take(*s == '.') && digits();
    if ((whole || fraction) && (*s == 'e' || *s == 'E')) {
        const size_t mark = n;
        const char* at = s;
        take(true);
        take(*s == '+' || *s == '-');
        if (!digits()) {
            n = mark;
            s = at;
        }
    }
    out[n] = '\0';
}

// Line 16: a decimal real after leading blanks, read at single precision.
double seconds_line(const char* s) {
    if (!s) return 0.0;
    while (*s == ' ' || *s == '\t') ++s;
    char number[1025];  // a line of the drop file at most
    decimal_prefix(s, number, sizeof number);
    float f = std::strtof(number, nullptr);
    if (!std::isfinite(f)) return 0.0;
    double d = f;
    if (d > MAX_SECONDS_LEFT) return MAX_SECONDS_LEFT;
    if (d < -MAX_SECONDS_LEFT) return -MAX_SECONDS_LEFT;
    return d;
}

}  // namespace

namespace {

// Reads at most max bytes of path into out->buf and splits them; with
// drop_paths, the bytes of lines 17 to 19 beyond their first
// DROP_PATH_COUNTED count for nothing towards the 1024.
int read_lines(const char* path, TextLines* out, long max, bool drop_paths) {
    out->count = 0;
    out->unended_path_line = 0;
    out->buf[0] = '\0';
    for (const char*& l : out->line) l = nullptr;

    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return -1;
    long got = 0;
    while (got < max) {
        long r = platform.file_read(h, out->buf + got, static_cast<size_t>(max - got));
        if (r <= 0) break;
        got += r;
    }
    platform.file_close(h);
    out->buf[got] = '\0';

    // A line ends at CR LF, a lone CR or a lone LF; whatever follows the
    // last line end is not a line, and neither is a line whose end lies
    // beyond the bytes that count.
    long start = 0;
    long counted = 0;  // bytes that count, before byte i
    for (long i = 0; i < got && out->count < MAX_LINES && counted < TEXT_LINES_BYTES; ++i) {
        const int number = out->count + 1;
        const bool long_path = drop_paths && number >= DROP_PATH_FIRST_LINE && number <= DROP_PATH_LAST_LINE;
        char c = out->buf[i];
        if (c != '\r' && c != '\n') {
            if (!long_path || i - start < DROP_PATH_COUNTED) ++counted;
            continue;
        }
        ++counted;
        out->buf[i] = '\0';
        out->line[out->count++] = out->buf + start;
        if (c == '\r' && i + 1 < got && out->buf[i + 1] == '\n') {
            ++i;
            ++counted;
        }
        start = i + 1;
    }
    const int open_line = out->count + 1;
    if (drop_paths && got == max && start < got && counted < TEXT_LINES_BYTES && open_line >= DROP_PATH_FIRST_LINE &&
        open_line <= DROP_PATH_LAST_LINE)
        out->unended_path_line = open_line;
    return out->count;
}

}  // namespace

bool copy_directory(char* out, size_t size, const char* text) {
    out[0] = '\0';
    const size_t n = std::strlen(text);
    const bool needs_separator = n > 0 && text[n - 1] != '/' && text[n - 1] != '\\';
    const size_t length = n + (needs_separator ? 1 : 0);
    if (length >= size) return false;
    std::memcpy(out, text, n);
    if (needs_separator) out[n] = (std::strchr(text, '\\') && !std::strchr(text, '/')) ? '\\' : '/';
    out[length] = '\0';
    return true;
}

int split_lines(const char* path, TextLines* out) { return read_lines(path, out, TEXT_LINES_BYTES, false); }

int split_drop_lines(const char* path, TextLines* out) { return read_lines(path, out, DROP_FILE_BYTES, true); }

long parse_number(const char* text) {
    const char* s = text;
    while (is_space(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = (*s++ == '-');
    // Unsigned arithmetic wraps instead of overflowing, so the low bits
    // that the 16- and 32-bit fields keep are exact for any length.
    unsigned long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10u + static_cast<unsigned long>(*s++ - '0');
    if (negative) v = 0u - v;
    return static_cast<long>(v);
}

const char* text_line(const TextLines& t, int n) {
    if (n < 1 || n > t.count) return nullptr;
    return t.line[n - 1];
}

int read_drop_file(const char* path, int* lines) {
    static TextLines t;
    refused_drop_lines = RefusedLines{};
    const int count = split_drop_lines(path, &t);
    if (lines) *lines = count;
    if (count < 0) return -1;
    if (t.unended_path_line) refuse_line(t.unended_path_line);
    CallInfo& c = call_info;

    c.user_number = low16(number_line(t, DROP_USER_NUMBER));
    copy_text(c.handle, sizeof c.handle - 1, text_line(t, DROP_HANDLE));
    c.screen_width = low16s(number_line(t, DROP_SCREEN_WIDTH));
    c.screen_lines = low16s(number_line(t, DROP_SCREEN_LINES));
    c.is_sysop = low16s(number_line(t, DROP_IS_SYSOP));
    c.ansi = low16s(number_line(t, DROP_ANSI));
    c.remote = low16s(number_line(t, DROP_REMOTE));
    c.seconds_left = seconds_line(text_line(t, DROP_SECONDS_LEFT));
    // The sysop log lies in the text-files directory: without that
    // directory there is no log, rather than one somewhere else.
    const bool have_gfiles =
        take_directory(c.gfiles_dir, sizeof c.gfiles_dir, text_line(t, DROP_GFILES_DIR), DROP_GFILES_DIR);
    take_directory(c.data_dir, sizeof c.data_dir, text_line(t, DROP_DATA_DIR), DROP_DATA_DIR);
    c.sysop_log_path[0] = '\0';
    if (have_gfiles) take_log_path(c.sysop_log_path, sizeof c.sysop_log_path, c.gfiles_dir, text_line(t, DROP_SYSOP_LOG));

    c.com_port = low16s(number_line(t, DROP_COM_PORT));

    // Lines 22 on are optional: a missing number keeps its value.
    copy_text(c.bbs_name, sizeof c.bbs_name - 1, text_line(t, DROP_BBS_NAME));
    copy_text(c.sysop_name, sizeof c.sysop_name - 1, text_line(t, DROP_SYSOP_NAME));
    if (text_line(t, DROP_LOGON_TIME)) c.logon_time = low32s(number_line(t, DROP_LOGON_TIME));
    if (text_line(t, DROP_SECONDS_ON)) c.seconds_on = low32s(number_line(t, DROP_SECONDS_ON));
    copy_text(c.com_params, sizeof c.com_params - 1, text_line(t, DROP_COM_PARAMS));
    if (text_line(t, DROP_COM_SPEED)) c.com_speed = low32(number_line(t, DROP_COM_SPEED));
    return 0;
}

const char* drop_line_label(int line) {
    switch (line) {
        case 17: return "the text-files directory";
        case 18: return "the data directory";
        case 19: return "the sysop log";
        default: return "a path";
    }
}

int screen_width() {
    int w = call_info.screen_width;
    if (w < 2) return 80;
    // Nothing on the door's screens is wider than a line buffer's worth.
    return w > 255 ? 255 : w;
}

void reset_call_info() {
    std::memset(&call_info, 0, sizeof call_info);
    call_ended = false;
    chat_active = false;
    refused_drop_lines = RefusedLines{};
}
