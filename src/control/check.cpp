// kesp --check: what the door would use on this board, one line per item,
// each marked ok, warning or problem, for the sysop setting the door up.
// This file holds the report, the BBS root, the drop file and its caller,
// and the door's own files; the host's files are check_host.cpp's and
// wwiv.ini is check_wwiv_ini.cpp's.
//
// Every file is read the way a call reads it (the same loaders, the same
// shared locks on the host's files) and nothing is written: the door's
// own files are asked whether they could be written, never opened for it,
// and the bulletin list is not made when it is missing.  A finding names a
// file as it was found and says why it matters.  Only what stops or spoils
// a call is a problem; what a new board simply has not made yet is a
// warning or ok.
#include "control/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_config_json.h"
#include "board/host_text.h"
#include "board/user_list.h"
#include "board/user_record.h"
#include "bulletins/bulletin_list.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "term/display.h"
#include "term/text_file.h"

namespace {

struct CheckTally {
    int problems;
    int warnings;
};

CheckTally tally;
// The board keeps the WWIV 5 layout (config.json).
bool wwiv5_board;

constexpr size_t kPathMax = PATH_BYTES;

// The door's own path for the lines the sysop is told to write: as it was
// run, else where the package puts it.
void door_path(const char* program, char* out, size_t size) {
    char found[kPathMax];
    if (program && std::strchr(program, '/') && platform.file_real_path(program, out, size) == 0) return;
    if (program && !std::strchr(program, '/') && platform.command_resolve(program, found, sizeof found) == 0 &&
        platform.file_real_path(found, out, size) == 0)
        return;
    std::snprintf(out, size, "/usr/bin/kesp");
}

// Where the installed samples lie: share/kesp beside the door's bin/.
void sample_path(const char* door, const char* name, char* out, size_t size) {
    const char* bin = std::strstr(door, "/bin/kesp");
    if (bin && bin[9] == '\0') {
        std::snprintf(out, size, "%.*s/share/kesp/%s", static_cast<int>(bin - door), door, name);
        if (platform.file_exists(out)) return;
    }
    std::snprintf(out, size, "/usr/share/kesp/%s", name);
}

// --- The BBS root and the drop file.

// Whether the current directory is a BBS root; says where it looked when not.
bool check_bbs_root() {
    char root[kPathMax], name[kPathMax];
    if (platform.file_real_path(".", root, sizeof root) != 0) std::snprintf(root, sizeof root, ".");
    wwiv5_board = platform.file_exists(HOST_CONFIG_JSON);
    if (!wwiv5_board && !check_found("CONFIG.DAT", name, sizeof name)) {
        check_report(CHECK_PROBLEM, "BBS root: %s holds neither %s (WWIV 5) nor CONFIG.DAT (WWIV 4.x); run kesp "
                     "--check in the BBS root, the directory the host starts the door in", root, HOST_CONFIG_JSON);
        return false;
    }
    check_report(CHECK_OK, "BBS root: %s (%s)", root, wwiv5_board ? "WWIV 5" : "WWIV 4.x");
    check_report(CHECK_OK, "runs as: user %s; a call runs as the user the host runs as", platform.user_name());
    return true;
}

bool check_drop_file(const char* path) {
    int count = 0;
    if (read_drop_file(path, &count) < 0) {
        check_report(CHECK_PROBLEM, "drop file: %s cannot be opened: %s%s", path, platform.file_error(),
                     wwiv5_board ? "; a WWIV 5 host writes chain.txt in e/N/temp/ only while a call runs there, "
                                   "so run kesp --check without it between calls"
                                 : "");
        return false;
    }
    for (int i = 0; i < refused_drop_lines.count; ++i) {
        const int line = refused_drop_lines.line[i];
        check_report(CHECK_PROBLEM, "drop file: line %d, %s, is longer than a path may be; it is not used", line,
                     drop_line_label(line));
    }
    if (count < 21)
        check_report(CHECK_PROBLEM, "drop file: %s has %s; lines %d to 21 read as empty", path,
                     check_count(count, "line"), count + 1);
    else
        check_report(CHECK_OK, "drop file: %s, %d lines, %s call", path, count, call_info.remote ? "remote" : "local");
    return true;
}

// --- The door's own files.

bool has_digit_after_blanks(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '+' || *s == '-') ++s;
    return *s >= '0' && *s <= '9';
}

bool digits(const char* text, int from, int to) {
    for (int i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// A news section's date: mm/dd/yy or mm/dd/yyyy, a real day of its month,
// a two-digit year read in the door's window.  Its length (8 or 10), 0
// when it is none; *day_number orders it against today's.
int news_date(const char* text, long* day_number) {
    if (!digits(text, 0, 2) || text[2] != '/' || !digits(text, 3, 5) || text[5] != '/' || !digits(text, 6, 8))
        return 0;
    const int length = digits(text, 8, 10) && !digits(text, 10, 11) ? 10 : 8;
    const int month = (text[0] - '0') * 10 + (text[1] - '0');
    const int day = (text[3] - '0') * 10 + (text[4] - '0');
    int year = (text[6] - '0') * 10 + (text[7] - '0');
    if (length == 10)
        year = year * 100 + (text[8] - '0') * 10 + (text[9] - '0');
    else
        year += year < 80 ? 2000 : 1900;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
    *day_number = (year * 100L + month) * 100L + day;
    return length;
}

long today_number() {
    const LocalTime t = plat_local_now();
    return (t.year * 100L + t.month) * 100L + t.day;
}

// The first section's line of a kind the sysop is warned of.
struct NewsFinding {
    int count = 0;
    int line = 0;
    char text[24] = "";
    void note(int at, const char* piece) {
        if (count++ > 0) return;
        line = at;
        std::snprintf(text, sizeof text, "%.*s", static_cast<int>(std::strcspn(piece, "\r\n")), piece);
    }
};

void warn_news(const char* name, const NewsFinding& f, const char* what, const char* why) {
    if (f.count == 0) return;
    check_report(CHECK_WARNING, "KESP.CFG line 14: news file %s line %d \"%s\" %s%s; %s", name, f.line, f.text, what,
                 f.count > 1 ? " (and others)" : "", why);
}

// The news file as the reader takes it: sections start at a line that
// begins with '~' and a date; what comes before the first is never shown.
void check_news(const char* name) {
    TextFile f;
    if (!text_open(&f, name)) {
        check_report(CHECK_PROBLEM, "KESP.CFG line 14: news file %s cannot be read: %s", name, platform.file_error());
        return;
    }
    char piece[256], newest[11] = "";
    int line = 1, sections = 0;
    NewsFinding bad, whole_year, future;
    const long today = today_number();
    bool line_start = true;
    while (text_gets(&f, piece, sizeof piece)) {
        if (line_start && piece[0] == '~') {
            ++sections;
            long day = 0;
            const int length = news_date(piece + 1, &day);
            if (length == 0) {
                bad.note(line, piece);
            } else {
                if (length == 10) whole_year.note(line, piece);
                if (day > today) future.note(line, piece);
                if (!newest[0] || compare_dates(piece + 1, newest) > 0)
                    std::snprintf(newest, sizeof newest, "%.*s", length, piece + 1);
            }
        }
        line_start = std::strchr(piece, '\n') != nullptr;
        if (line_start) ++line;
    }
    text_close(&f);
    if (sections == 0) {
        check_report(CHECK_WARNING, "KESP.CFG line 14: news file %s has no dated section (a line ~mm/dd/yy starts "
                     "each), so callers see none of it", name);
        return;
    }
    if (bad.count)
        check_report(CHECK_WARNING, "KESP.CFG line 14: news file %s line %d \"%s\" does not start with a date "
                     "mm/dd/yy%s; callers may never see %s", name, bad.line, bad.text,
                     bad.count > 1 ? " (nor do others)" : "", bad.count > 1 ? "those sections" : "that section");
    warn_news(name, whole_year, "has a four-digit year",
              "this door reads it as that year, but the host's dates and older doors have two digits (mm/dd/yy)");
    warn_news(name, future, "is dated after today", "every call shows it as new until that day has passed");
    check_report(CHECK_OK, "KESP.CFG line 14: news file %s, %s%s%s", name, check_count(sections, "section"),
                 newest[0] ? ", newest " : "", newest);
}

void check_news_path() {
    char name[kPathMax];
    const char* news = event_config.news_path;
    if (!event_config.bulletins_enabled)
        check_report(CHECK_OK, "KESP.CFG line 14: news file %s (not used: line 4 is off)", news[0] ? news : "(none)");
    else if (!news[0])
        check_report(CHECK_OK, "KESP.CFG line 14: no news file (no news)");
    else if (!check_found(news, name, sizeof name))
        check_report(CHECK_PROBLEM, "KESP.CFG line 14: news file %s not found", news);
    else
        check_news(name);
}

void check_event_config(const char* door) {
    static TextLines lines;
    const int count = split_lines("KESP.CFG", &lines);
    if (count < 0) {
        char sample[kPathMax];
        sample_path(door, "KESP.CFG", sample, sizeof sample);
        check_report(CHECK_PROBLEM, "KESP.CFG: not found; every switch is off and only About is offered; copy the "
                     "sample and switch on what you want: cp %s .", sample);
        return;
    }
    read_event_config("KESP.CFG");
    constexpr int kFirstSwitch = 3, kLastSwitch = CONFIG_NEWS_LINE - 1;
    if (count == kLastSwitch)
        check_report(CHECK_PROBLEM, "KESP.CFG: only %d of its %d lines; line %d, the news file, is missing, so there "
                     "is no news", count, CONFIG_NEWS_LINE, CONFIG_NEWS_LINE);
    else if (count < kLastSwitch)
        check_report(CHECK_PROBLEM, "KESP.CFG: only %d of its %d lines; the switches of lines %d to %d read as off "
                     "and line %d, the news file, is missing", count, CONFIG_NEWS_LINE,
                     count + 1 > kFirstSwitch ? count + 1 : kFirstSwitch, kLastSwitch, CONFIG_NEWS_LINE);
    else
        check_report(CHECK_OK, "KESP.CFG: %d lines", count);
    for (const ConfigSwitch& s : config_switches) {
        const char* text = text_line(lines, s.line);
        const bool on = event_config.*s.field != 0;
        const bool number = text && has_digit_after_blanks(text);
        const CheckMark mark = text && *text && !number ? CHECK_WARNING : CHECK_OK;
        check_report(mark, "KESP.CFG line %2d: %-27s %s%s", s.line, s.name, on ? "on" : "off",
                     mark == CHECK_WARNING ? " (not a number)" : "");
    }
    check_news_path();
}

// The greeting file's first line counts the greetings that follow, as the
// greeting reads them.
void check_greeting() {
    if (!event_config.greeting_file_enabled) {
        check_report(CHECK_OK, "KESPGRT.TXT: not used (line 3 is off)");
        return;
    }
    int32_t told = 0;
    const long held = count_entries("KESPGRT.TXT", &told);
    if (held < 0)
        check_report(CHECK_WARNING, "KESPGRT.TXT: not found; callers get the fixed line instead");
    else if (told == held)
        check_report(CHECK_OK, "KESPGRT.TXT: %s", check_count(held, "greeting"));
    else
        check_report(CHECK_WARNING, "KESPGRT.TXT: its first line counts %s, the file holds %ld",
                     check_count(static_cast<long>(told), "greeting"), held);
}

// The bulletin list as a call loads it, and each bulletin's text file.
void check_bulletins() {
    const LoadResult list = read_bulletin_list();
    if (list.status == LOAD_MISSING) {
        check_report(CHECK_OK, "KESPBULL.DAT: not made yet%s",
                     event_config.bulletins_enabled ? "; the first call makes it empty" : "");
        return;
    }
    char name[kPathMax];
    if (!check_found(list.path, name, sizeof name)) std::snprintf(name, sizeof name, "KESPBULL.DAT");
    if (!load_ok(list)) {
        check_report(CHECK_PROBLEM, "KESPBULL.DAT: %s cannot be read: %s; calls leave it alone", name,
                     platform.file_error());
        return;
    }
    const long full = static_cast<long>(MAX_BULLETINS) * BULLETIN_ENTRY_SIZE;
    if (list.found != full)
        check_report(CHECK_WARNING, "KESPBULL.DAT: %s, not the %ld of 40 slots", check_count(list.found, "byte"), full);
    int used = 0, required = 0;
    for (int s = 0; s < MAX_BULLETINS; ++s) {
        const BulletinEntry& e = bulletin_table[s];
        if (!bulletin_used(s)) continue;
        ++used;
        if (e.required) ++required;
        char text[kPathMax];
        if (!check_found(e.path, text, sizeof text))
            check_report(CHECK_PROBLEM, "bulletin %d \"%s\": its file %s not found", s + 1, e.title, e.path);
    }
    check_report(CHECK_OK, "KESPBULL.DAT: %s, %s, %d required reading", name, check_count(used, "bulletin"), required);
}

// --- The serial lines and the files a call writes.

void check_serial_ports() {
    const char* const ports[] = {"COM1", "COM2"};
    for (int i = 0; i < 2; ++i) {
        char name[kPathMax];
        if (!check_found(ports[i], name, sizeof name))
            check_report(CHECK_OK, "%s: none; the door does no serial I/O on it", ports[i]);
        else if (platform.bios_com_base(i) != 0)
            check_report(CHECK_OK, "%s: opens as a terminal", ports[i]);
        else
            check_report(CHECK_PROBLEM, "%s: %s is there but does not open as a terminal", ports[i], name);
    }
}

// A file the door must write: the system's reason when it cannot, the user
// asked for, and the command that gives that user the file or directory
// (its mode when the user owns it, else its owner).
void writable(const char* label, const char* path, const char* why) {
    if (platform.file_writable(path)) {
        check_report(CHECK_OK, "%s: can be written", label);
        return;
    }
    char reason[160], owner[128], target[kPathMax];
    std::snprintf(reason, sizeof reason, "%s", platform.file_error());
    const char* user = platform.user_name();
    if (platform.file_real_path(path, target, sizeof target) != 0) {
        char dir[kPathMax];
        std::snprintf(dir, sizeof dir, "%s", path);
        char* slash = std::strrchr(dir, '/');
        if (slash) *slash = '\0';
        if (platform.file_real_path(slash ? dir : ".", target, sizeof target) != 0)
            std::snprintf(target, sizeof target, "%s", slash ? dir : ".");
    }
    if (platform.file_owner(path, owner, sizeof owner) == 0 && std::strcmp(owner, user) == 0)
        check_report(CHECK_PROBLEM, "%s: cannot be written by user %s: %s; %s; fix: chmod u+w %s", label, user,
                     reason, why, target);
    else
        check_report(CHECK_PROBLEM, "%s: cannot be written by user %s: %s; %s; fix: sudo chown %s %s", label, user,
                     reason, why, user, target);
}

// A link at a file of the door's own is someone's plant or a mistake: a
// call neither reads nor writes through it, and its next save replaces it.
void check_not_a_link(const char* name) {
    if (platform.file_kind(name) == FILE_KIND_LINK)
        check_report(CHECK_WARNING, "%s: a link, not a file of the door's own; calls never read through it, and the "
                     "next save puts a new file in its place", name);
}

void check_writable(bool have_drop) {
    for (const char* own : {"KESPLAST.DAT", "KESPVIST.DAT", "KESPBULL.DAT"}) check_not_a_link(own);
    // KESPLAST.DAT's record is written in place; where there is no file of
    // the door's own, a new one is made beside it, as KESPVIST.DAT and the
    // list are saved.
    const bool in_place = platform.file_kind("KESPLAST.DAT") == FILE_KIND_OWN;
    writable("KESPLAST.DAT", in_place ? "KESPLAST.DAT" : "KESPLAST.NEW", "callers' last visits are not kept");
    writable("KESPVIST.DAT", "KESPVIST.NEW", "each caller's own last visit is not kept");
    // A save writes KESPBULL.NEW and renames it over the list.
    writable("KESPBULL.DAT", "KESPBULL.NEW", "bulletin maintenance cannot save");
    if (!have_drop) {
        check_report(CHECK_OK, "sysop log: named by the drop file (kesp --check DROPFILE checks it)");
        return;
    }
    char label[sizeof call_info.sysop_log_path + 16];
    std::snprintf(label, sizeof label, "sysop log %s", call_info.sysop_log_path);
    writable(label, call_info.sysop_log_path, "the door's entries are lost");
}

// --- The caller a drop file names.

void check_caller() {
    const uint16_t number = call_info.user_number;
    UserList list;
    if (!load_ok(user_list_open(&list))) return;  // USER.LST's own line has said so
    const long users = user_list_users(list);
    UserRecord r;
    const bool there = number >= 1 && number <= users;
    if (there) user_list_read(list, number, &r);
    user_list_close(&list);
    if (!there) {
        check_report(CHECK_PROBLEM, "caller: user %u \"%s\" is not in USER.LST (users 1 to %ld)", number,
                     call_info.handle, users);
        return;
    }
    char handle[USER_HANDLE.width + 1];
    user_text(r, USER_HANDLE, handle);
    if (user_u8(r, USER_INACTIVE_FLAGS) & 1)
        check_report(CHECK_WARNING, "caller: user %u \"%s\" is deleted in USER.LST", number, handle);
    else if (!same_text_any_case(handle, call_info.handle))
        check_report(CHECK_WARNING, "caller: user %u is \"%s\" in USER.LST, \"%s\" in the drop file", number, handle,
                     call_info.handle);
    else
        check_report(CHECK_OK, "caller: user %u \"%s\", security level %u, %.0f seconds left", number, handle,
                     user_u8(r, USER_SECURITY_LEVEL), call_info.seconds_left);
}

int summary() {
    char text[96];
    int n = std::snprintf(text, sizeof text, "%d problem%s, %d warning%s.\n", tally.problems,
                          tally.problems == 1 ? "" : "s", tally.warnings, tally.warnings == 1 ? "" : "s");
    platform.write(text, static_cast<size_t>(n));
    platform.flush();
    return tally.problems ? 1 : 0;
}

}  // namespace

const char* check_count(long n, const char* noun) {
    static char text[4][48];
    static int next = 0;
    char* out = text[next];
    next = (next + 1) % 4;
    std::snprintf(out, sizeof text[0], "%ld %s%s", n, noun, n == 1 ? "" : "s");
    return out;
}

const char* check_found(const char* path, char* out, size_t size) {
    return platform.file_resolve(path, out, size) == 0 ? out : nullptr;
}

void check_report(CheckMark mark, const char* fmt, ...) {
    static const char* const kMarks[] = {"ok", "warning", "problem"};
    if (mark == CHECK_WARNING) ++tally.warnings;
    if (mark == CHECK_PROBLEM) ++tally.problems;
    char raw[kPathMax * 2], text[sizeof raw + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(raw, sizeof raw, fmt, ap);
    va_end(ap);
    // Names, titles and parse errors come from the board's files, some of
    // them from its users: none may move the sysop's cursor or colour.
    printable_text(raw, sizeof raw, text);
    char line[sizeof text + 16];
    int n = std::snprintf(line, sizeof line, "%-8s %s\n", kMarks[mark], text);
    if (n < 0) return;
    platform.write(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

int check_board(const char* drop_path, const char* program) {
    tally = CheckTally{};
    if (!check_bbs_root()) return summary();
    char door[kPathMax];
    door_path(program, door, sizeof door);
    // wwiv.ini wherever it is: a board moved to WWIV 5 keeps CONFIG.DAT
    // until the host writes config.json.
    if (wwiv5_board || platform.file_exists("wwiv.ini")) check_wwiv_ini(door);
    const bool have_drop = drop_path && check_drop_file(drop_path);
    check_host_files(wwiv5_board, have_drop);
    check_event_config(door);
    check_greeting();
    check_bulletins();
    check_serial_ports();
    check_writable(have_drop);
    if (have_drop) check_caller();
    return summary();
}
