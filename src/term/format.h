// The shared text formatters of every screen: names in name case, counts with
// thousands separators, clock times and spans, durations and the time since
// a moment.  None of them prints or reads a file; each returns its text by
// value, so two of them can stand in one printf call:
//     door_println("%s and %s", format_clock(a, true).text, format_clock(b, true).text);
#pragma once

#include "board/host_text.h"

#include <cstddef>
#include <cstdint>

struct FormatText {
    char text[40];
};

// Capitalises the first letter and each letter after a space, lowers the
// rest (ASCII letters only).  Changes text in place and returns it.
char* name_case(char* text);

// 1234567 -> "1,234,567" (at most 13 characters).
FormatText format_count(uint32_t value);

// The ordinal suffix of n: "st", "nd", "rd" or "th" (11-13 and 111-113 take "th").
const char* ordinal_suffix(uint32_t n);

// Minutes as "%2d:%02d " (hours modulo 60), with "am"/"pm" appended when
// twelve_hour is set: 725 -> "12:05 pm", 65 -> " 1:05 ".
FormatText format_clock(uint16_t minutes, bool twelve_hour);

// Seconds as "hh:mm:ss" or "N day(s) hh:mm:ss"; 0 or less -> " - NEVER - ".
FormatText format_duration(int32_t seconds);

// Time from moment (seconds since 1970) to now as "N day(s) h:mm:ss";
// " - NEVER - " for 0 or less, "Time corrupted" when not in the past.
FormatText format_elapsed_since(int32_t moment);
// The same up to a given now, for a screen that reads the clock once.
FormatText format_elapsed_since(int32_t moment, int64_t now);


// The share of a day's 1440 minutes that the system was in use, in percent:
// 330 -> 22.916...
double active_percent(uint16_t minutes);
