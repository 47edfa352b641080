// The call's clock, a fixed distance from the monotonic one.
#include "term/call_clock.h"

namespace {

struct CallClock {
    bool set;
    int64_t calendar_minus_monotonic_ms;
};
CallClock call_clock{false, 0};

}  // namespace

int64_t call_clock_ms() {
    if (!call_clock.set) {
        call_clock.calendar_minus_monotonic_ms = platform.now_ms() - platform.monotonic_ms();
        call_clock.set = true;
    }
    return call_clock.calendar_minus_monotonic_ms + platform.monotonic_ms();
}

// Rounded down, as the calendar's own seconds are, before 1970 too.
int64_t call_clock_now() {
    const int64_t ms = call_clock_ms();
    return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
}

LocalTime call_clock_local() {
    LocalTime t{};
    platform.local_time(call_clock_now(), &t);
    return t;
}

void reset_call_clock() { call_clock.set = false; }
