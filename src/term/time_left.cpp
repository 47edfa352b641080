// The caller's remaining time: worked out afresh from the drop file's
// figures and the call's clock at every check, never counted down.
#include "term/time_left.h"

#include <cstdio>

#include "board/call_info.h"
#include "platform/platform.h"
#include "serial/uart.h"
#include "term/call_clock.h"
#include "term/output.h"

namespace {

constexpr double ONE_DAY = 86400;
constexpr double RUNNING_SHORT = 120;
constexpr int32_t MIDNIGHT_TOLERANCE = 60;
// Far beyond any real call; keeps the conversions to whole numbers defined.
constexpr double SANE_LIMIT = 1e12;

char hms_text[32];

// The sysop's list of calls shows it too.
void tell_console(double left) {
    if (!(left > -SANE_LIMIT)) left = -SANE_LIMIT;
    if (left > SANE_LIMIT) left = SANE_LIMIT;
    platform.console_time_left(static_cast<int64_t>(left));
}

}  // namespace

double seconds_remaining() {
    LocalTime t = call_clock_local();
    int32_t now = t.hour * 3600 + t.minute * 60 + t.second;
    // A logon before midnight: the clock has started a new day since.
    if (now + MIDNIGHT_TOLERANCE < call_info.logon_time) call_info.logon_time -= 86400;
    double elapsed = static_cast<double>(now) - call_info.logon_time;
    return call_info.seconds_on + call_info.seconds_left - elapsed;
}

const char* format_hms(double seconds) {
    double v = seconds;
    if (v < 0) v += ONE_DAY;
    if (!(v > -SANE_LIMIT)) v = -SANE_LIMIT;
    if (v > SANE_LIMIT) v = SANE_LIMIT;
    long hours = static_cast<long>(v / 3600);
    v -= hours * 3600.0;
    long minutes = static_cast<long>(v / 60);
    v -= minutes * 60.0;
    long secs = static_cast<long>(v);
    // A precision of two rather than a zero pad: a negative field still has
    // two digits after its sign ("-01", not "-1").
    std::snprintf(hms_text, sizeof hms_text, "%.2ld:%.2ld:%.2ld", hours, minutes, secs);
    return hms_text;
}

const char* time_left_text() { return format_hms(seconds_remaining()); }

void check_time_expired() {
    tell_console(seconds_remaining());
    if (chat_active) return;
    if (seconds_remaining() < 0) {
        door_newline();
        door_println("Time Expired.");
        call_ended = true;
    }
}

bool check_time_left() {
    if (call_ended) return true;
    check_time_expired();
    if (seconds_remaining() < RUNNING_SHORT) door_println("%sTime is running short...", color(0x89));
    door_printf("%s[%s%s%s] ", color(0x0B), color(0x0A), time_left_text(), color(0x0B));
    if (seconds_remaining() < 0) call_ended = true;
    return call_ended;
}
