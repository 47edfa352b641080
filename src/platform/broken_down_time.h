// The C library's broken-down time as the door's LocalTime, for every
// system's clock.
#pragma once

#include <ctime>

#include "platform/platform.h"

inline void local_time_from_tm(const struct tm& tm, LocalTime* out) {
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second shows as :59
    out->weekday = tm.tm_wday;
    out->yday = tm.tm_yday;
}
