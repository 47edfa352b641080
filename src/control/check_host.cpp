// kesp --check on the host's side of the board: its configuration and the
// values taken from it, its day's status, user list and daily log, and its
// networks with their files, each read by the loader a call uses.  A file
// missing is named as the host would write it (lower case on WWIV 5); one
// of whole records is also checked for being cut short.
#include <cstdio>
#include <cstring>

#include "board/call_info.h"
#include "board/daily_log.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "board/network_files.h"
#include "board/user_list.h"
#include "board/user_record.h"
#include "control/call_files.h"
#include "control/check.h"
#include "platform/platform.h"
#include "term/format.h"

namespace {


// The board keeps WWIV 5's layout, whose host writes its names in lower case.
bool wwiv5_layout;

// path as the host names it: its last part in lower case on WWIV 5.
const char* host_case(const char* path, char* out, size_t size) {
    // The copy is made before the layout is looked at, so on WWIV 4.x the caller gets the path
    // back in out with its case untouched.
    std::snprintf(out, size, "%s", path);
    if (!wwiv5_layout) return out;
    // Either separator may end the directory part, and the later one counts. On WWIV 5
    // "data/STATUS.DAT" becomes "data/status.dat" and "DATA\ZLOG.DAT" becomes "DATA\zlog.dat": the
    // directory keeps its case. A path with neither separator is lowered from its first character.
    char* name = std::strrchr(out, '/');
    char* back = std::strrchr(out, '\\');
    if (back > name) name = back;
    for (char* p = name ? name + 1 : out; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return out;
}

// The file's length, from a handle opened for reading and closed again before the return. An open
// that fails gives -1, which whole_records reports as "unreadable", apart from the 0 it reports as
// "empty".
long length_of(const char* path) {
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) return -1;
    long n = platform.file_length(h);
    platform.file_close(h);
    return n;
}

// A missing file: its line, with the host's name for it.
void report_missing(CheckMark mark, const char* label, const char* path, const char* why) {
    char name[PATH_BYTES];
    // why follows "not found" directly, so a text passed there has to bring its own separator, as
    // "; the host writes it..." does. An empty one ends the line after "found".
    check_report(mark, "%s: %s not found%s", label, host_case(path, name, sizeof name), why);
}

// The shape of a host file of whole records, found as name: its line when
// it is empty or cut short, and whether it can be read on.  The record
// count goes to *records.
bool whole_records(const char* label, const char* name, long record, long* records) {
    const long length = length_of(name);
    *records = length > 0 ? length / record : 0;
    // *records is set by now, so it holds a count even when the result is false: 0 for an empty or
    // unreadable file.
    if (length <= 0) {
        check_report(CHECK_PROBLEM, "%s: %s is %s", label, name, length == 0 ? "empty" : "unreadable");
        return false;
    }
    // With 100-byte records, 300 bytes pass as 3 records, while 250 leave 50 over and are a
    // problem, though *records then says 2.
    if (length % record != 0) {
        check_report(CHECK_PROBLEM, "%s: %s is cut short: %ld bytes, not a whole number of %ld-byte records", label,
                     name, length, record);
        return false;
    }
    return true;
}

// A host file of whole records looked for as path: its line when it is
// missing, empty or cut short; its name on disk goes to name.
bool record_file(const char* label, const char* path, long record, long* records, char* name, size_t size,
                 CheckMark missing = CHECK_PROBLEM, const char* missing_why = "") {
    // When the file is missing, name is not to be used and *records is left as it was, which is
    // why callers start their count at 0. The line then shows path in the host's case, since there
    // is no name on disk to show.
    if (!check_found(path, name, size)) {
        report_missing(missing, label, path, missing_why);
        return false;
    }
    return whole_records(label, name, record, records);
}

// config.json's refusal: the field and its limit, the system's error or
// where the parse stopped.
void report_json_refusal(const char* name, const HostConfigJsonReport& r) {
    using R = HostConfigJsonReport;
    const char* f = r.field;
    // One refusal writes at most one line, and USED writes none. r.limit changes its meaning with
    // the case: bytes of the file for TOO_LARGE, the largest value or the most characters for a
    // bad field.
    switch (r.outcome) {
        case R::USED: break;
        case R::UNREADABLE: check_report(CHECK_PROBLEM, "host configuration: %s cannot be read: %s", name, r.error); break;
        case R::EMPTY: check_report(CHECK_PROBLEM, "host configuration: %s is empty", name); break;
        case R::TOO_LARGE:
            check_report(CHECK_PROBLEM, "host configuration: %s is %ld bytes, beyond the %lld of any real "
                         "configuration", name, r.size, r.limit);
            break;
        case R::NOT_JSON: check_report(CHECK_PROBLEM, "host configuration: %s is not JSON: %s", name, r.error); break;
        case R::NOT_A_CONFIG:
            check_report(CHECK_PROBLEM, "host configuration: %s holds no \"config\" object", name);
            break;
        case R::BAD_FIELD:
            // r.found depends on the problem too: the number given when it is out of range, the
            // count of characters when the text is too long.
            switch (r.problem) {
                case R::FIELD_MISSING:
                    check_report(CHECK_PROBLEM, "host configuration: %s gives no \"%s\"", name, f);
                    break;
                case R::FIELD_NOT_TEXT:
                    check_report(CHECK_PROBLEM, "host configuration: %s \"%s\" is not a text", name, f);
                    break;
                case R::FIELD_NOT_NUMBER:
                    check_report(CHECK_PROBLEM, "host configuration: %s \"%s\" is not a whole number from 0 to %lld",
                                 name, f, r.limit);
                    break;
                case R::FIELD_OUT_OF_RANGE:
                    check_report(CHECK_PROBLEM, "host configuration: %s \"%s\" is %lld, beyond its limit of 0 to %lld",
                                 name, f, r.found, r.limit);
                    break;
                case R::FIELD_TOO_LONG:
                    check_report(CHECK_PROBLEM, "host configuration: %s \"%s\" has %lld characters, beyond the "
                                 "door's limit of %lld", name, f, r.found, r.limit);
                    break;
                case R::FIELD_HAS_NUL:
                    check_report(CHECK_PROBLEM, "host configuration: %s \"%s\" holds a NUL character", name, f);
                    break;
            }
            break;
    }
}

// Loads host_config as it checks it. The result decides whether check_host_files goes on, since
// what follows reads the values loaded here.
bool check_config_json() {
    char name[PATH_BYTES];
    // A name that cannot be resolved falls back to the plain constant, so the refusal below still
    // has a file to name.
    if (!check_found(HOST_CONFIG_JSON, name, sizeof name)) std::snprintf(name, sizeof name, "%s", HOST_CONFIG_JSON);
    HostConfigJsonReport r;
    if (!load_ok(read_host_config(&r))) {
        report_json_refusal(name, r);
        return false;
    }
    check_report(CHECK_OK, "host configuration: %s (WWIV 5)", name);
    // A text that was cut does not refuse the configuration, so these are warnings after the ok
    // line. A field of 50 characters with room for 40 is reported with both numbers and shown by
    // its first 40.
    for (int i = 0; i < r.cut_count; ++i)
        check_report(CHECK_WARNING, "host configuration: %s \"%s\" has %zu characters; the door has room for %zu "
                     "and shows the first %zu", name, r.cuts[i].field, r.cuts[i].length, r.cuts[i].room,
                     r.cuts[i].room);
    char other[PATH_BYTES];
    // Both files may be there, and check_bbs_root takes config.json first. The line tells the
    // sysop that changes made in the other one have no effect here.
    if (check_found("CONFIG.DAT", other, sizeof other))
        check_report(CHECK_OK, "host configuration: %s is there too and is not read", other);
    return true;
}

bool check_config_dat() {
    char name[PATH_BYTES];
    // The result needs no test: this path is taken only when check_bbs_root has found CONFIG.DAT.
    check_found("CONFIG.DAT", name, sizeof name);
    const LoadResult config = read_host_config();
    // A load that is ok may still have read too little, so the byte count is tested apart from the
    // status, first for nothing at all and then for less than the whole structure.
    const long got = config.found;
    if (!load_ok(config)) {
        check_report(CHECK_PROBLEM, "host configuration: %s cannot be read: %s", name, platform.file_error());
        return false;
    }
    if (got == 0) {
        check_report(CHECK_PROBLEM, "host configuration: %s is empty", name);
        return false;
    }
    // The cast keeps the comparison signed; against a bare size_t a negative count would turn into
    // a huge one and pass. Only a short file is refused here, not a longer one.
    if (got < static_cast<long>(sizeof host_config.raw)) {
        check_report(CHECK_PROBLEM, "host configuration: %s is cut short: %ld of %zu bytes", name, got,
                     sizeof host_config.raw);
        return false;
    }
    check_report(CHECK_OK, "host configuration: %s (WWIV 4.x)", name);
    return true;
}

// Needs host_config loaded. It returns nothing because no finding here, not even a missing data
// directory, keeps the later checks from running.
void check_config_values() {
    const HostConfig& c = host_config;
    check_report(c.system_name[0] ? CHECK_OK : CHECK_WARNING, "system name: %s",
                 c.system_name[0] ? c.system_name : "(empty)");
    check_report(c.sysop_name[0] ? CHECK_OK : CHECK_WARNING, "sysop: %s", c.sysop_name[0] ? c.sysop_name : "(empty)");
    char dir[PATH_BYTES];
    if (!c.data_dir[0])
        check_report(CHECK_PROBLEM, "data directory: none given");
    else if (!check_found(c.data_dir, dir, sizeof dir))
        check_report(CHECK_PROBLEM, "data directory: %s not found", c.data_dir);
    else if (std::strcmp(dir, c.data_dir) != 0)
        check_report(CHECK_OK, "data directory: %s, found as %s", c.data_dir, dir);
    else
        check_report(CHECK_OK, "data directory: %s", c.data_dir);
    check_report(CHECK_OK, "user slots: %u", c.max_users);
    // An end of 0 alone means no chat hours, whatever the start says.
    if (c.chat_end == 0) {
        check_report(CHECK_OK, "chat hours: none");
    } else {
        // Each clock text is kept in a variable of its own, so both are still there when the line
        // is put together.
        FormatText from = format_clock(c.chat_start, true), to = format_clock(c.chat_end, true);
        check_report(CHECK_OK, "chat hours: %s to %s", from.text, to.text);
    }
    if (c.registration_number)
        check_report(CHECK_OK, "registration number: %lu", static_cast<unsigned long>(c.registration_number));
    else
        check_report(CHECK_OK, "registration number: none");
}

// The data directory the call reads STATUS.DAT, USER.LST and ZLOG.DAT
// from: the drop file's, else the configuration's.  The two are compared
// as the directories they are, relative to the BBS root or not.
void settle_data_dir(bool have_drop) {
    // Without a drop file the configuration's directory is put where the drop file's would be, so
    // the readers that follow find it in one place. The copy takes the full size of call_info's
    // field, so the field in host_config must be at least as large.
    if (!have_drop) {
        std::memcpy(call_info.data_dir, host_config.data_dir, sizeof call_info.data_dir);
        return;
    }
    char a[PATH_BYTES], b[PATH_BYTES];
    // Real paths are compared, so "data" and "/bbs/data" agree when the BBS root is /bbs, and
    // agreement writes no line. b is compared only once it has been filled; a configured directory
    // that cannot be resolved counts as a difference. Whatever is found, call_info keeps the drop
    // file's directory.
    if (platform.file_real_path(call_info.data_dir, a, sizeof a) != 0)
        check_report(CHECK_PROBLEM, "drop file: its data directory %s is not found", call_info.data_dir);
    else if (platform.file_real_path(host_config.data_dir, b, sizeof b) != 0 || std::strcmp(a, b) != 0)
        check_report(CHECK_WARNING, "drop file: its data directory %s is not the configuration's %s", a,
                     host_config.data_dir);
}

// --- The host's data files.

bool check_status() {
    // This fills host_status, from which check_networks later takes the network version and
    // check_user_list the user count.
    const LoadResult status = read_host_status();
    char name[PATH_BYTES];
    if (!load_ok(status) || !check_found(status.path, name, sizeof name)) {
        report_missing(CHECK_PROBLEM, "STATUS.DAT", status.path, "");
        return false;
    }
    const long got = status.found;
    if (got <= 0) {
        check_report(CHECK_PROBLEM, "STATUS.DAT: %s is %s", name, got == 0 ? "empty" : "unreadable");
        return false;
    }
    if (got < static_cast<long>(sizeof host_status.raw)) {
        check_report(CHECK_PROBLEM, "STATUS.DAT: %s is cut short: %ld of %zu bytes", name, got,
                     sizeof host_status.raw);
        return false;
    }
    const HostStatus& s = host_status;
    // check_count is called twice for one line, which works because it hands out its buffers in
    // turn.
    check_report(CHECK_OK, "STATUS.DAT: %s, %s, %s today, caller number %lu", name, check_count(s.user_count, "user"),
                 check_count(s.calls_today, "call"), static_cast<unsigned long>(s.caller_number));
    // An empty date is only a warning and the result stays true, so the networks are still
    // checked.
    check_report(s.date_today[0] ? CHECK_OK : CHECK_WARNING, "STATUS.DAT date: %s",
                 s.date_today[0] ? s.date_today : "(empty)");
    return true;
}

// Users in USER.LST that are not deleted, read as the tabulating pass
// reads them: record by record under the list's one shared lock.
long active_users(const UserList& list) {
    long active = 0;
    static UserRecord r;
    // Users are numbered from 1. The read is tested before the flags, so a record that fails to
    // read is not counted from what r held before. Only the lowest flag bit means deleted: flags
    // of 2 count as active, 1 or 3 do not.
    for (long n = 1; n <= user_list_users(list); ++n)
        if (user_list_read(list, static_cast<uint32_t>(n), &r) > 0 && !(user_u8(r, USER_INACTIVE_FLAGS) & 1))
            ++active;
    return active;
}

void check_user_list() {
    UserList list;
    const LoadResult opened = user_list_open(&list);
    char name[PATH_BYTES];
    long records = 0;
    if (!load_ok(opened) || !check_found(opened.path, name, sizeof name)) {
        report_missing(CHECK_PROBLEM, "USER.LST", opened.path, "");
    } else if (whole_records("USER.LST", name, sizeof(UserRecord), &records)) {
        // The list is still open here, as active_users reads through it; the close comes after
        // both branches.
        const long active = active_users(list);
        // Deleted users are left out before the comparison: 10 users with 2 deleted match a
        // STATUS.DAT count of 8, and another count is a warning.
        const CheckMark mark = active == host_status.user_count ? CHECK_OK : CHECK_WARNING;
        check_report(mark, "USER.LST: %s, %s, %s (STATUS.DAT counts %u)", name, check_count(opened.found, "record"),
                     check_count(active, "user"), host_status.user_count);
    }
    user_list_close(&list);
}

void check_daily_log() {
    char name[PATH_BYTES];
    long records = 0;
    // A missing log is a warning, unlike the other record files, because a new board has none
    // until the host's first day change.
    if (!record_file("ZLOG.DAT", daily_log_path(), DAILY_LOG_RECORD_SIZE, &records, name, sizeof name, CHECK_WARNING,
                     "; the host writes it at its first day change, and until then P says so"))
        return;
    // The days as the P screen reads them.
    DailyLog log;
    daily_log_open(&log);
    long days = 0;
    char newest[10] = "";
    DailyLogRecord d;
    // The loop ends at the record count taken from the file's length or at the first read that
    // fails, whichever comes first.
    for (long i = 0; i < records && daily_log_next(&log, &d); ++i) {
        // A date of fewer than two characters marks a record without a day, which is not counted.
        if (std::strlen(d.date) < 2) continue;
        // The first dated record is taken as the newest, so this relies on the log being read
        // newest day first. The copy takes ten bytes, so d.date must hold that many, its end
        // included.
        if (days++ == 0) std::memcpy(newest, d.date, sizeof newest);
    }
    daily_log_close(&log);
    check_report(days ? CHECK_OK : CHECK_WARNING, "ZLOG.DAT: %s, %s%s%s", name, check_count(days, "day"),
                 days ? ", newest " : "", newest);
}

// --- Networks.

void check_network_files(const NetworkEntry& net) {
    // The extra 16 bytes hold the file name put after the directory, 11 characters and the end. No
    // separator is added, so network_directory has to give one at its end.
    char path[PATH_BYTES + 16], name[PATH_BYTES];
    char label[sizeof net.name + 16];
    std::snprintf(label, sizeof label, "%s CALLOUT.NET", net.name);
    std::snprintf(path, sizeof path, "%sCALLOUT.NET", network_directory(net));
    if (!check_found(path, name, sizeof name))
        report_missing(CHECK_PROBLEM, label, path, "");
    else
        check_report(CHECK_OK, "%s: %s, %s", label, name, check_count(net.callout_count, "node"));
    // CONTACT.NET's nodes are counted from its length, one a record, while CALLOUT.NET's come from
    // the loaded entry. That is why load_callout must have run for this network first.
    long records = 0;
    std::snprintf(label, sizeof label, "%s CONTACT.NET", net.name);
    std::snprintf(path, sizeof path, "%sCONTACT.NET", network_directory(net));
    if (record_file(label, path, CONTACT_RECORD_BYTES, &records, name, sizeof name))
        check_report(CHECK_OK, "%s: %s, %s", label, name, check_count(records, "node"));
}

void check_networks() {
    if (host_status.net_version == 0) {
        check_report(CHECK_OK, "networks: none (STATUS.DAT's network version is 0)");
        return;
    }
    // The loop below runs over network_count whichever line is written here, so a missing list
    // still has its one network checked.
    const LoadResult list = load_network_list();
    char name[PATH_BYTES];
    long records = 0;
    if (list.status == LOAD_MISSING)
        report_missing(CHECK_WARNING, "NETWORKS.DAT", list.path, "; the door takes one network, WWIVnet");
    else if (list.status == LOAD_NO_MEMORY)
        check_report(CHECK_PROBLEM, "NETWORKS.DAT: no memory for its %ld bytes; calls go on without networks",
                     list.needed);
    else if (check_found(list.path, name, sizeof name) && whole_records("NETWORKS.DAT", name, 100, &records))
        check_report(CHECK_OK, "NETWORKS.DAT: %s, %s", name, check_count(list.found, "network"));
    for (int i = 0; i < network_count; ++i) {
        // load_callout and load_contact take no argument and work on the network selected, so the
        // selection has to come before them.
        select_network(i);
        const NetworkEntry& net = networks[i];
        // A node number of 0 is settled before the directory is looked for, so a network the board
        // is not in gives no problem for files it does not need.
        if (net.node_number == 0) {
            check_report(CHECK_OK, "network %s: this board takes no part (node 0)", net.name);
            continue;
        }
        if (!check_found(network_directory(net), name, sizeof name)) {
            check_report(CHECK_PROBLEM, "network %s: directory %s not found", net.name, network_directory(net));
            continue;
        }
        check_report(CHECK_OK, "network %s: node @%u, directory %s", net.name, net.node_number, name);
        end_if_out_of_memory(load_callout());
        end_if_out_of_memory(load_contact());
        check_network_files(net);
    }
    // The loop leaves its last network selected; the first is selected again for whatever runs
    // next.
    select_network(0);
}

}  // namespace

void check_host_files(bool wwiv5, bool have_drop) {
    wwiv5_layout = wwiv5;
    if (!(wwiv5 ? check_config_json() : check_config_dat())) return;
    check_config_values();
    settle_data_dir(have_drop);
    if (check_status()) check_networks();
    check_user_list();
    check_daily_log();
}
