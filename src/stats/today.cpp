// Today's statistics: a fixed list of labelled lines from STATUS.DAT,
// CONFIG.DAT and the user-list pass.
#include "stats/today.h"

#include "board/event_config.h"
#include "board/host_files.h"
#include "term/format.h"
#include "stats/tally.h"
#include "term/output.h"
#include "term/sysop_log.h"

namespace {

// Each labelled line sets its own label colour first and then the colour of its value, so none
// depends on what the line before left active and a line can be skipped or moved freely.
constexpr uint8_t LABEL_COLOR = 0x0A;
constexpr uint8_t VALUE_COLOR = 0x0B;
constexpr uint8_t SECOND = 0x0F;
constexpr uint8_t MISSING = 0x81;

// A host that counts each call before the door starts yet never counts a
// caller at level 255 leaves that caller out of its count; the greeting
// gives them their place after it, and so does this line.  A host that
// counts afterwards keeps its own figure, as it always showed.
unsigned calls_today() {
    // Widened to unsigned before the addition below. With 12 calls in the status record and 1 call
    // not yet counted, a host that counts first shows 13, any other host 12.
    const unsigned counted = host_status.calls_today;
    return host_config.host_counts_call_first ? counted + call_not_yet_counted() : counted;
}

void host_lines() {
    const HostStatus& s = host_status;
    // The version is held in hundredths, so 430 prints as 4.30. Dividing by 100.0 rather than 100
    // keeps the decimals and gives %0.2f the double it needs.
    door_println("%sWWIV version    :%s %0.2f", color(LABEL_COLOR), color(VALUE_COLOR), s.host_version / 100.0);
    // Zero stands for no registration number and prints as NONE in its own colour.
    if (host_config.registration_number != 0)
        door_println("%sRegistration #  :%s %lu", color(LABEL_COLOR), color(VALUE_COLOR),
                     static_cast<unsigned long>(host_config.registration_number));
    else
        door_println("%sRegistration #  :%s NONE", color(LABEL_COLOR), color(MISSING));
    // One minute count feeds both figures, the clock form and the percentage. The doubled %%
    // prints a single percent sign.
    door_println("%sActive Today    :%s %s %s(%0.2f%%)", color(LABEL_COLOR), color(VALUE_COLOR),
                 format_clock(s.active_minutes_today, false).text, color(SECOND),
                 active_percent(s.active_minutes_today));
    door_println("%sMessages Today  :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), s.posts_today);
    door_println("%sE-Mail Today    :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), s.email_today);
    door_println("%sFeedback Today  :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), s.feedback_today);
    door_println("%sUploads Today   :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), s.uploads_today);
    door_println("%sCalls Today     :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), calls_today());
    door_println("%sLast Date Active:%s %s", color(LABEL_COLOR), color(VALUE_COLOR), s.last_active_date);
    door_println("%sGFiles Updated  :%s %s", color(LABEL_COLOR), color(VALUE_COLOR), s.gfiles_date);
    door_println("%sCalls to Date   :%s %s", color(LABEL_COLOR), color(VALUE_COLOR),
                 format_count(call_place_to_date()).text);
}

// Mixes two sources: the user total comes from the host's status, the male count and ages from the
// tally. The tally must therefore be filled before this runs.
void user_lines() {
    const HostStatus& s = host_status;
    const UserTally& t = user_tally;
    // No users, no average: 0 rather than a division by zero.
    long average = s.user_count ? static_cast<long>(t.age_sum / s.user_count) : 0;
    door_println("%sMale Users      :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), t.male_count);
    // Not counted by the pass but derived as the remainder: 40 users with 25 males give 15, so any
    // record not counted as male lands here.
    door_println("%sFemale Users    :%s %u", color(LABEL_COLOR), color(VALUE_COLOR),
                 static_cast<unsigned>(s.user_count - t.male_count));
    door_println("%sLowest User Age :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), t.lowest_age);
    door_println("%sHighest User Age:%s %u", color(LABEL_COLOR), color(VALUE_COLOR), t.highest_age);
    // The average is cut to whole years by the integer division: an age sum of 100 over 3 users
    // shows 33.
    door_println("%sAverage User Age:%s %ld", color(LABEL_COLOR), color(VALUE_COLOR), average);
    door_println("%sTotal Users     :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), s.user_count);
    door_println("%sMax. User Slots :%s %u", color(LABEL_COLOR), color(VALUE_COLOR), host_config.max_users);
}

// Each line appears only when its setting is above zero, so a host with nothing scheduled adds no
// lines at all.
void schedule_lines() {
    const HostConfig& c = host_config;
    if (c.event_time > 0)
        door_println("%sExternal Event  :%s %s", color(LABEL_COLOR), color(SECOND), format_clock(c.event_time, true).text);
    // The end of the period decides, not the start, because a start of 0 is a valid time: a period
    // from 0 to 360 is still shown.
    if (c.net_only_end > 0)
        door_println("%sNet Only Between:%s %s %sand%s %s", color(LABEL_COLOR), color(SECOND),
                     format_clock(c.net_only_start, true).text, color(VALUE_COLOR), color(SECOND),
                     format_clock(c.net_only_end, true).text);
    if (c.chat_end > 0)
        door_println("%sChat Between    :%s %s %sand%s %s", color(LABEL_COLOR), color(SECOND),
                     format_clock(c.chat_start, true).text, color(VALUE_COLOR), color(SECOND),
                     format_clock(c.chat_end, true).text);
}

}  // namespace

LoadResult show_todays_statistics() {
    // Comes before any output of this screen, so a failed load goes back to the caller without a
    // log entry or a half-drawn page.
    const LoadResult tallied = user_tally_ready();
    if (!load_ok(tallied)) return tallied;
    // The literals are split after each \x03 because a hex escape takes in all hex digits that
    // follow; joined, the colour digit would become part of the escape.
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Today's Statistics");
    door_newline();
    door_println("  %s-[ %s Statistics for %s ]-", color(0x4F), host_config.system_name, host_status.date_today);
    door_newline();
    host_lines();
    user_lines();
    schedule_lines();
    door_newline();
    return load_result(LOAD_OK, "");
}

bool todays_statistics_offered() { return event_config.today_stats_enabled != 0; }
