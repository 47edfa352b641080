// Past 30 days: one line per day of ZLOG.DAT, in file order, after a
// heading that is written once the first record is in.
#include "stats/past_days.h"

#include <cstring>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "term/format.h"
#include "term/output.h"
#include "term/sysop_log.h"

namespace {

constexpr int SHOWN_DAYS = 30;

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

void show_past_30_days() {
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Past 30 Days Statistics");
    DailyLog log;
    const LoadResult opened = daily_log_open(&log);
    if (!load_ok(opened)) {
        door_println("%s not found.", opened.path);  // a new board has none until its first day ends
        return;
    }
    bool first = true;
    int shown = 0;
    DailyLogRecord d;
    while (shown < SHOWN_DAYS && !call_over() && daily_log_next(&log, &d)) {
        if (first) heading();
        first = false;
        if (std::strlen(d.date) < 2) continue;
        day_line(d);
        ++shown;
    }
    daily_log_close(&log);
}

bool past_days_offered() { return event_config.past_days_enabled != 0; }
