// kesp --check: what the door would use on this board, one line per item,
// each marked ok, warning or problem, for the sysop setting the door up.
//
// Every file is read the way a call reads it (the same loaders, the same
// shared locks on the host's files) and nothing is written: the door's
// own files are asked whether they could be written, never opened for it,
// and the bulletin list is not made when it is missing.
#include "control/check.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bulletins/bulletin_list.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "board/user_list.h"
#include "network/net_files.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "stats/format.h"
#include "stats/past_days.h"
#include "board/user_record.h"
#include "term/text_file.h"

namespace {

enum Mark : int { OK, WARNING, PROBLEM };

struct CheckTally {
    int problems;
    int warnings;
};

CheckTally tally;

constexpr int kPathMax = 512;

void report(Mark mark, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void report(Mark mark, const char* fmt, ...) {
    static const char* const kMarks[] = {"ok", "warning", "problem"};
    if (mark == WARNING) ++tally.warnings;
    if (mark == PROBLEM) ++tally.problems;
    char text[kPathMax * 2];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    char line[sizeof text + 16];
    int n = std::snprintf(line, sizeof line, "%-8s %s\n", kMarks[mark], text);
    if (n < 0) return;
    platform.write(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

// The name on disk of path, or nullptr when it is missing.
const char* resolved(const char* path, char* out, size_t size) {
    return platform.file_resolve(path, out, size) == 0 ? out : nullptr;
}

long length_of(const char* path) {
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return -1;
    long n = platform.file_length(h);
    platform.file_close(h);
    return n;
}

// A host file of whole records: its line, and whether it can be read on.
// The record count goes to *records.
bool record_file(const char* label, const char* path, long record, long* records) {
    char name[kPathMax];
    if (!resolved(path, name, sizeof name)) {
        report(PROBLEM, "%s: %s not found", label, path);
        return false;
    }
    const long length = length_of(name);
    *records = length > 0 ? length / record : 0;
    if (length <= 0) {
        report(PROBLEM, "%s: %s is %s", label, name, length == 0 ? "empty" : "unreadable");
        return false;
    }
    if (length % record != 0) {
        report(PROBLEM, "%s: %s is cut short: %ld bytes, not a whole number of %ld-byte records", label, name,
               length, record);
        return false;
    }
    return true;
}

// --- The drop file and the host's configuration.

bool check_drop_file(const char* path) {
    static TextLines lines;
    const int count = split_lines(path, &lines);
    if (count < 0 || read_drop_file(path) < 0) {
        report(PROBLEM, "drop file: %s cannot be opened", path);
        return false;
    }
    if (count < 21)
        report(PROBLEM, "drop file: %s has %d lines; lines %d to 21 read as empty", path, count, count + 1);
    else
        report(OK, "drop file: %s, %d lines, %s call", path, count, call_info.remote ? "remote" : "local");
    return true;
}

bool check_host_config() {
    char name[kPathMax];
    const bool json = platform.file_exists(HOST_CONFIG_JSON);
    const char* file = json ? HOST_CONFIG_JSON : "CONFIG.DAT";
    if (!resolved(file, name, sizeof name)) {
        report(PROBLEM, "host configuration: neither %s nor CONFIG.DAT found", HOST_CONFIG_JSON);
        return false;
    }
    const LoadResult config = read_host_config();
    const long got = config.found;
    if (!load_ok(config)) {
        report(PROBLEM, "host configuration: %s cannot be used (%s)", name,
               json ? "not JSON, no data directory, or a field of the wrong type or size" : "unreadable");
        return false;
    }
    if (got == 0) {
        report(PROBLEM, "host configuration: %s is empty", name);
        return false;
    }
    if (got < static_cast<long>(sizeof host_config.raw)) {
        report(PROBLEM, "host configuration: %s is cut short: %ld of %zu bytes", name, got, sizeof host_config.raw);
        return false;
    }
    report(OK, "host configuration: %s (%s)", name, json ? "WWIV 5" : "WWIV 4.x");
    char other[kPathMax];
    if (json && resolved("CONFIG.DAT", other, sizeof other))
        report(OK, "host configuration: %s is there too and is not read", other);
    return true;
}

void check_config_values() {
    const HostConfig& c = host_config;
    report(c.system_name[0] ? OK : WARNING, "system name: %s", c.system_name[0] ? c.system_name : "(empty)");
    report(c.sysop_name[0] ? OK : WARNING, "sysop: %s", c.sysop_name[0] ? c.sysop_name : "(empty)");
    char dir[kPathMax];
    if (!c.data_dir[0])
        report(PROBLEM, "data directory: none given");
    else if (!resolved(c.data_dir, dir, sizeof dir))
        report(PROBLEM, "data directory: %s not found", c.data_dir);
    else if (std::strcmp(dir, c.data_dir) != 0)
        report(OK, "data directory: %s, found as %s", c.data_dir, dir);
    else
        report(OK, "data directory: %s", c.data_dir);
    report(OK, "user slots: %u", c.max_users);
    if (c.chat_end == 0) {
        report(OK, "chat hours: none");
    } else {
        FormatText from = format_clock(c.chat_start, true), to = format_clock(c.chat_end, true);
        report(OK, "chat hours: %s to %s", from.text, to.text);
    }
    if (c.registration_number)
        report(OK, "registration number: %lu", static_cast<unsigned long>(c.registration_number));
    else
        report(OK, "registration number: none");
}

// The data directory the call reads STATUS.DAT, USER.LST and ZLOG.DAT
// from: the drop file's, else the configuration's.
void settle_data_dir(bool have_drop) {
    if (!have_drop) {
        std::memcpy(call_info.data_dir, host_config.data_dir, sizeof call_info.data_dir);
        return;
    }
    char a[kPathMax], b[kPathMax];
    const bool found = resolved(call_info.data_dir, a, sizeof a) != nullptr;
    if (!found)
        report(PROBLEM, "drop file: its data directory %s is not found", call_info.data_dir);
    else if (!resolved(host_config.data_dir, b, sizeof b) || std::strcmp(a, b) != 0)
        report(WARNING, "drop file: its data directory %s is not the configuration's %s", call_info.data_dir,
               host_config.data_dir);
}

// --- The host's data files.

bool check_status() {
    char path[sizeof call_info.data_dir + 16], name[kPathMax];
    std::snprintf(path, sizeof path, "%sSTATUS.DAT", call_info.data_dir);
    if (!resolved(path, name, sizeof name)) {
        report(PROBLEM, "STATUS.DAT: %s not found", path);
        return false;
    }
    const long got = read_host_image(name, host_status.raw, sizeof host_status.raw);
    decode_host_status();
    if (got <= 0) {
        report(PROBLEM, "STATUS.DAT: %s is %s", name, got == 0 ? "empty" : "unreadable");
        return false;
    }
    if (got < static_cast<long>(sizeof host_status.raw)) {
        report(PROBLEM, "STATUS.DAT: %s is cut short: %ld of %zu bytes", name, got, sizeof host_status.raw);
        return false;
    }
    const HostStatus& s = host_status;
    report(OK, "STATUS.DAT: %s, %u users, %u calls today, caller number %lu", name, s.user_count, s.calls_today,
           static_cast<unsigned long>(s.caller_number));
    report(s.date_today[0] ? OK : WARNING, "STATUS.DAT date: %s", s.date_today[0] ? s.date_today : "(empty)");
    return true;
}

// Users in USER.LST that are not deleted, read as the tabulating pass
// reads them: record by record under one shared lock.
long active_users(int h, long records) {
    const bool locked = lock_host_file(h);
    long active = 0;
    static UserRecord r;
    for (long n = 1; n < records; ++n)
        if (read_user_record(h, static_cast<uint32_t>(n), &r) > 0 && !(user_u8(r, USER_INACTIVE_FLAGS) & 1))
            ++active;
    unlock_host_file(h, locked);
    return active;
}

void check_user_list() {
    long records = 0;
    if (!record_file("USER.LST", user_list_path(), sizeof(UserRecord), &records)) return;
    char name[kPathMax];
    resolved(user_list_path(), name, sizeof name);
    int h = platform.file_open(name, FILE_READ);
    const long active = h >= 0 ? active_users(h, records) : 0;
    if (h >= 0) platform.file_close(h);
    const Mark mark = active == host_status.user_count ? OK : WARNING;
    report(mark, "USER.LST: %s, %ld records, %ld users (STATUS.DAT counts %u)", name, records - 1, active,
           host_status.user_count);
}

void check_daily_log() {
    char path[sizeof call_info.data_dir + 16], name[kPathMax];
    std::snprintf(path, sizeof path, "%sZLOG.DAT", call_info.data_dir);
    long records = 0;
    if (!record_file("ZLOG.DAT", path, DAILY_LOG_RECORD_SIZE, &records)) return;
    resolved(path, name, sizeof name);
    int h = platform.file_open(name, FILE_READ);
    long days = 0;
    char newest[10] = "";
    unsigned char raw[DAILY_LOG_RECORD_SIZE];
    for (long i = 0; h >= 0 && i < records; ++i) {
        if (read_host_file(h, raw, sizeof raw) != DAILY_LOG_RECORD_SIZE) break;
        DailyLogRecord d = decode_daily_log(raw);
        if (std::strlen(d.date) < 2) continue;
        if (days++ == 0) std::memcpy(newest, d.date, sizeof newest);
    }
    if (h >= 0) platform.file_close(h);
    report(days ? OK : WARNING, "ZLOG.DAT: %s, %ld days%s%s", name, days, days ? ", newest " : "", newest);
}

// --- Networks.

void check_network_files(const NetworkEntry& net) {
    char path[sizeof net.directory + 16], name[kPathMax];
    std::snprintf(path, sizeof path, "%sCALLOUT.NET", net.directory);
    if (!resolved(path, name, sizeof name))
        report(PROBLEM, "%s CALLOUT.NET: %s not found", net.name, path);
    else
        report(OK, "%s CALLOUT.NET: %s, %ld nodes", net.name, name, net.callout_count);
    long records = 0;
    char label[sizeof net.name + 16];
    std::snprintf(label, sizeof label, "%s CONTACT.NET", net.name);
    std::snprintf(path, sizeof path, "%sCONTACT.NET", net.directory);
    if (record_file(label, path, CONTACT_RECORD_BYTES, &records)) {
        resolved(path, name, sizeof name);
        report(OK, "%s CONTACT.NET: %s, %ld nodes", net.name, name, net.contact_count);
    }
}

void check_networks() {
    if (host_status.net_version == 0) {
        report(OK, "networks: none (STATUS.DAT's network version is 0)");
        return;
    }
    char path[sizeof host_config.data_dir + 16], name[kPathMax];
    std::snprintf(path, sizeof path, "%sNETWORKS.DAT", host_config.data_dir);
    long records = 0;
    if (!resolved(path, name, sizeof name))
        report(WARNING, "NETWORKS.DAT: %s not found; the door takes one network, WWIVnet, node @%u", path,
               host_config.node_number);
    else if (record_file("NETWORKS.DAT", path, 100, &records))
        report(OK, "NETWORKS.DAT: %s, %ld network%s", name, records, records == 1 ? "" : "s");
    load_network_list();
    for (int i = 0; i < network_count; ++i) {
        select_network(i);
        const NetworkEntry& net = networks[i];
        if (net.node_number == 0) {
            report(OK, "network %s: this board takes no part (node 0)", net.name);
            continue;
        }
        if (!resolved(net.directory, name, sizeof name)) {
            report(PROBLEM, "network %s: directory %s not found", net.name, net.directory);
            continue;
        }
        report(OK, "network %s: node @%u, directory %s", net.name, net.node_number, name);
        load_callout();
        load_contact();
        check_network_files(net);
    }
    select_network(0);
}

// --- The door's own files.

const char* const kSwitchNames[] = {
    "greeting file",         "news and bulletins",      "today's statistics (S)",
    "past 30 days (P)",      "top ten (T)",             "network statistics (N)",
    "your statistics (Y)",   "birthday watch (U)",      "top ten shows user 1",
    "top ten shows SL 255",  "bulletins new by file date",
};

bool has_digit_after_blanks(const char* s) {
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == '+' || *s == '-') ++s;
    return *s >= '0' && *s <= '9';
}

void check_event_config() {
    static TextLines lines;
    const int count = split_lines("KESP.CFG", &lines);
    if (count < 0) {
        report(PROBLEM, "KESP.CFG: not found; every switch is off and only About is offered");
        return;
    }
    read_event_config("KESP.CFG");
    if (count < 14)
        report(PROBLEM, "KESP.CFG: only %d of its 14 lines; the missing lines read as off", count);
    else
        report(OK, "KESP.CFG: %d lines", count);
    const uint8_t* switches = &event_config.greeting_file_enabled;
    for (int line = 3; line <= 13; ++line) {
        const char* text = text_line(lines, line);
        const bool on = switches[line - 3] != 0;
        const bool number = text && has_digit_after_blanks(text);
        const Mark mark = text && *text && !number ? WARNING : OK;
        report(mark, "KESP.CFG line %2d: %-27s %s%s", line, kSwitchNames[line - 3], on ? "on" : "off",
               mark == WARNING ? " (not a number)" : "");
    }
    char name[kPathMax];
    const char* news = event_config.news_path;
    const bool found = news[0] && resolved(news, name, sizeof name);
    if (!event_config.bulletins_enabled)
        report(OK, "KESP.CFG line 14: news file %s (not used: line 4 is off)", news[0] ? news : "(none)");
    else if (!news[0])
        report(PROBLEM, "KESP.CFG line 14: no news file named");
    else if (!found)
        report(PROBLEM, "KESP.CFG line 14: news file %s not found", news);
    else
        report(OK, "KESP.CFG line 14: news file %s", name);
}

// The greeting file's first line counts the greetings that follow.
void check_greeting() {
    if (!event_config.greeting_file_enabled) {
        report(OK, "KESPGRT.TXT: not used (line 3 is off)");
        return;
    }
    TextFile f;
    if (!text_open(&f, "KESPGRT.TXT")) {
        report(WARNING, "KESPGRT.TXT: not found; callers get the fixed line instead");
        return;
    }
    char line[1024];
    long counted = text_gets(&f, line, sizeof line) ? std::strtol(line, nullptr, 10) : 0;
    long lines = 0;
    bool open_line = false;
    while (text_gets(&f, line, sizeof line)) {
        open_line = !std::strchr(line, '\n');
        if (!open_line) ++lines;
    }
    if (open_line) ++lines;
    text_close(&f);
    if (counted == lines)
        report(OK, "KESPGRT.TXT: %ld greetings", lines);
    else
        report(WARNING, "KESPGRT.TXT: its first line counts %ld greetings, the file holds %ld", counted, lines);
}

void check_bulletins() {
    char name[kPathMax];
    if (!resolved("KESPBULL.DAT", name, sizeof name)) {
        report(OK, "KESPBULL.DAT: not made yet%s",
               event_config.bulletins_enabled ? "; the first call makes it empty" : "");
        return;
    }
    static unsigned char image[MAX_BULLETINS * BULLETIN_ENTRY_SIZE];
    std::memset(image, 0, sizeof image);
    int h = platform.file_open(name, FILE_READ);
    const long length = h >= 0 ? platform.file_length(h) : -1;
    const long got = h >= 0 ? platform.file_read(h, image, sizeof image) : -1;
    if (h >= 0) platform.file_close(h);
    if (got < 0) {
        report(PROBLEM, "KESPBULL.DAT: %s cannot be read", name);
        return;
    }
    if (length != static_cast<long>(sizeof image))
        report(WARNING, "KESPBULL.DAT: %ld bytes, not the %zu of 40 slots", length, sizeof image);
    int used = 0, required = 0;
    for (int s = 0; s < MAX_BULLETINS; ++s) {
        BulletinEntry e;
        decode_bulletin(image + s * BULLETIN_ENTRY_SIZE, &e);
        if (!e.title[0]) continue;
        ++used;
        if (e.required) ++required;
        char text[kPathMax];
        if (!resolved(e.path, text, sizeof text))
            report(PROBLEM, "bulletin %d \"%s\": its file %s not found", s + 1, e.title, e.path);
    }
    report(OK, "KESPBULL.DAT: %s, %d bulletins, %d required reading", name, used, required);
}

// --- The serial lines and the files a call writes.

void check_serial_ports() {
    const char* const ports[] = {"COM1", "COM2"};
    for (int i = 0; i < 2; ++i) {
        char name[kPathMax];
        if (!resolved(ports[i], name, sizeof name))
            report(OK, "%s: none; the door does no serial I/O on it", ports[i]);
        else if (platform.bios_com_base(i) != 0)
            report(OK, "%s: opens as a terminal", ports[i]);
        else
            report(PROBLEM, "%s: %s is there but does not open as a terminal", ports[i], name);
    }
}

void writable(const char* label, const char* path, const char* why) {
    if (platform.file_writable(path))
        report(OK, "%s: can be written", label);
    else
        report(PROBLEM, "%s: cannot be written; %s", label, why);
}

void check_writable(bool have_drop) {
    // The last visits are saved as new files renamed in, like the list.
    writable("KESPLAST.DAT", "KESPLAST.NEW", "callers' last visits are not kept");
    // A save writes KESPBULL.NEW and renames it over the list.
    writable("KESPBULL.DAT", "KESPBULL.NEW", "bulletin maintenance cannot save");
    if (!have_drop) {
        report(OK, "sysop log: named by the drop file (kesp --check DROPFILE checks it)");
        return;
    }
    char label[sizeof call_info.sysop_log_path + 16];
    std::snprintf(label, sizeof label, "sysop log %s", call_info.sysop_log_path);
    writable(label, call_info.sysop_log_path, "the door's entries are lost");
}

// --- The caller a drop file names.

void check_caller() {
    const uint16_t number = call_info.user_number;
    int h = platform.file_open(user_list_path(), FILE_READ);
    if (h < 0) return;  // USER.LST's own line has said so
    const long users = platform.file_length(h) / static_cast<long>(sizeof(UserRecord)) - 1;
    UserRecord r;
    const bool there = number >= 1 && number <= users;
    if (there) {
        const bool locked = lock_host_file(h);
        read_user_record(h, number, &r);
        unlock_host_file(h, locked);
    }
    platform.file_close(h);
    if (!there) {
        report(PROBLEM, "caller: user %u \"%s\" is not in USER.LST (users 1 to %ld)", number, call_info.handle,
               users);
        return;
    }
    char handle[USER_HANDLE.width + 1];
    user_text(r, USER_HANDLE, handle);
    if (user_u8(r, USER_INACTIVE_FLAGS) & 1)
        report(WARNING, "caller: user %u \"%s\" is deleted in USER.LST", number, handle);
    else if (!same_text_any_case(handle, call_info.handle))
        report(WARNING, "caller: user %u is \"%s\" in USER.LST, \"%s\" in the drop file", number, handle,
               call_info.handle);
    else
        report(OK, "caller: user %u \"%s\", security level %u, %.0f seconds left", number, handle,
               user_u8(r, USER_SECURITY_LEVEL), call_info.seconds_left);
}

}  // namespace

int check_board(const char* drop_path) {
    tally = CheckTally{};
    const bool have_drop = drop_path && check_drop_file(drop_path);
    if (check_host_config()) {
        check_config_values();
        settle_data_dir(have_drop);
        if (check_status()) check_networks();
        check_user_list();
        check_daily_log();
    }
    check_event_config();
    check_greeting();
    check_bulletins();
    check_serial_ports();
    check_writable(have_drop);
    if (have_drop) check_caller();
    char summary[96];
    int n = std::snprintf(summary, sizeof summary, "%d problem%s, %d warning%s.\n", tally.problems,
                          tally.problems == 1 ? "" : "s", tally.warnings, tally.warnings == 1 ? "" : "s");
    platform.write(summary, static_cast<size_t>(n));
    platform.flush();
    return tally.problems ? 1 : 0;
}
