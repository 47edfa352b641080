// Past 30 days: one line per day of ZLOG.DAT, in file order, after a
// heading that is written once the first record is in.
#include "stats/past_days.h"

#include <cstdio>
#include <cstring>

#include "board/bytes.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "platform/platform.h"
#include "term/format.h"
#include "term/output.h"
#include "term/sysop_log.h"

namespace {

constexpr int kShownDays = 30;

// A whole record, or false at the end of the file.  The host rewrites the
// file at midnight, so each read takes the shared lock; after one timed-out
// wait the rest is read without asking again.
bool read_day(int h, bool& try_lock, unsigned char* raw) {
    bool locked = false;
    if (try_lock) {
        locked = platform.file_lock_shared(h, LOCK_WAIT_MS) == 0;
        if (!locked) try_lock = false;
    }
    long got = 0;
    while (got < DAILY_LOG_RECORD_SIZE) {
        long r = platform.file_read(h, raw + got, static_cast<size_t>(DAILY_LOG_RECORD_SIZE - got));
        if (r <= 0) break;
        got += r;
    }
    if (locked) platform.file_unlock(h);
    return got == DAILY_LOG_RECORD_SIZE;
}

void heading() {
    door_newline();
    door_println(" %s-[ Past 30 Days Activity for %s ]-", color(0x4F), host_config.system_name);
    door_newline();
    door_println("%s  Date      Total  System Activity  Message/Mail Statistics  Files", color(0x4F));
    door_println("%s            Calls  (HH:MM) %%Active   Posts   EMail   Fback   U/L'd", color(0x4F));
    door_println("%s  ~~~~      ~~~~~  ~~~~~~~ ~~~~~~~   ~~~~~   ~~~~~   ~~~~~   ~~~~~", color(0x04));
}

void day_line(const DailyLogRecord& d) {
    door_println("%s%s %8u %7s %7.2f%% %7u %7u %7u %7u", color(0x0E), d.date, d.calls,
                 format_clock(d.active_minutes, false).text, active_percent(d.active_minutes), d.posts, d.email,
                 d.feedback, d.uploads);
}

}  // namespace

DailyLogRecord decode_daily_log(const unsigned char* raw) {
    DailyLogRecord d{};
    host_date_text(raw, d.date);
    d.active_minutes = get_le16(raw + 9);
    d.calls = get_le16(raw + 11);
    d.posts = get_le16(raw + 13);
    d.email = get_le16(raw + 15);
    d.feedback = get_le16(raw + 17);
    d.uploads = get_le16(raw + 19);
    return d;
}

void show_past_30_days() {
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Past 30 Days Statistics");
    char path[sizeof call_info.data_dir + 16];
    std::snprintf(path, sizeof path, "%sZLOG.DAT", call_info.data_dir);
    int h = platform.file_open(path, FILE_READ);
    if (h < 0) {
        door_println("%s not found.", path);  // a new board has none until its first day ends
        return;
    }
    bool try_lock = true;
    bool first = true;
    int shown = 0;
    unsigned char raw[DAILY_LOG_RECORD_SIZE];
    while (shown < kShownDays && !call_over() && read_day(h, try_lock, raw)) {
        if (first) heading();
        first = false;
        DailyLogRecord d = decode_daily_log(raw);
        if (std::strlen(d.date) < 2) continue;
        day_line(d);
        ++shown;
    }
    platform.file_close(h);
}

bool past_days_offered() { return event_config.past_days_enabled != 0; }
