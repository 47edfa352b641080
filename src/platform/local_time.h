// Broken-down local time, as the door's screens want it.  A plain record
// with no operation of its own, so every layer may name it.
#pragma once

struct LocalTime {
    int year;     // full year, e.g. 2026
    int month;    // 1..12
    int day;      // 1..31
    int hour;     // 0..23
    int minute;   // 0..59
    int second;   // 0..59
    int weekday;  // 0 = Sunday .. 6 = Saturday
    int yday;     // 0..365
};
