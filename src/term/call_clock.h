// The call's clock: the calendar as it read when the call first asked the
// time, carried on from there by the monotonic clock.  Whatever the call
// times (the idle bell and hang-up, the caller's time left, a line's time
// limit, the length of a chat) is read from it, so the caller sees the
// figures the calendar would give, while setting the calendar forward or
// back during the call moves none of them.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Milliseconds since 1970 as the call counts them.
int64_t call_clock_ms();
// The same in whole seconds.
int64_t call_clock_now();
LocalTime call_clock_local();
// The next reading takes the calendar afresh (a new call, a clock set by hand).
void reset_call_clock();
