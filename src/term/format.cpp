// The screens' text formatters: name case, counts with separators, clock
// times and spans, durations and the time since a moment.
#include "term/format.h"

#include <cstdio>
#include <cstring>

#include "platform/ascii.h"
#include "platform/platform.h"

namespace {

// The cast to unsigned char keeps a character above 127 from reaching ascii_upper as a negative
// number where char is signed.
char upper(char c) { return static_cast<char>(ascii_upper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(ascii_lower(static_cast<unsigned char>(c))); }

struct Split {
    long days, hours, minutes, seconds;
};

// Each remainder is passed on to the next smaller unit: 90061 leaves 3661 after one day, then 61
// after one hour, giving 1, 1, 1, 1.
Split split_seconds(long s) {
    Split d{};
    d.days = s / 86400;
    s %= 86400;
    d.hours = s / 3600;
    s %= 3600;
    d.minutes = s / 60;
    d.seconds = s % 60;
    return d;
}

// Text longer than the 39 characters that fit is cut, and the result is still terminated.
FormatText text_of(const char* s) {
    FormatText t{};
    std::snprintf(t.text, sizeof t.text, "%s", s);
    return t;
}

}  // namespace

char* name_case(char* text) {
    if (!text || !text[0]) return text;
    text[0] = upper(text[0]);
    // Looking back at an already converted character is fine, as changing case leaves a space
    // alone. Only a space starts a new word: "o'neil" becomes "O'neil".
    for (size_t i = 1; text[i]; ++i) text[i] = (text[i - 1] == ' ') ? upper(text[i]) : lower(text[i]);
    return text;
}

FormatText format_count(uint32_t value) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(value));
    FormatText t{};
    int out = 0;
    // For 1234567, n is 7, so commas land before i = 1 and i = 4. The test i > 0 keeps 123456 from
    // starting with one.
    for (int i = 0; i < n; ++i) {
        // A comma before each group of three counted from the right.
        if (i > 0 && (n - i) % 3 == 0) t.text[out++] = ',';
        t.text[out++] = digits[i];
    }
    t.text[out] = '\0';
    return t;
}

const char* ordinal_suffix(uint32_t n) {
    // The teens take "th" in every hundred: 11th, 111th, 1012th.
    uint32_t tens = n % 100;
    if (tens >= 11 && tens <= 13) return "th";
    switch (n % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

FormatText format_clock(uint16_t minutes, bool twelve_hour) {
    int m = minutes % 60;
    int h = (minutes / 60) % 60;
    const char* suffix = "";
    if (twelve_hour) {
        // Noon keeps its 12 and midnight turns from 0 into 12: 720 gives "12:00 pm", 0 gives
        // "12:00 am".
        if (h >= 12) {
            suffix = "pm";
            if (h > 12) h -= 12;
        } else {
            suffix = "am";
            if (h == 0) h = 12;
        }
    }
    FormatText t{};
    std::snprintf(t.text, sizeof t.text, "%2d:%02d %s", h, m, suffix);
    return t;
}

FormatText format_duration(int32_t seconds) {
    if (seconds <= 0) return text_of(" - NEVER - ");
    Split d = split_seconds(seconds);
    FormatText t{};
    // The day part appears only when there is one: 3661 gives "01:01:01". A blank stands in for
    // the plural s after a single day.
    if (d.days != 0)
        std::snprintf(t.text, sizeof t.text, "%ld day%c %02ld:%02ld:%02ld", d.days, d.days == 1 ? ' ' : 's',
                      d.hours, d.minutes, d.seconds);
    else
        std::snprintf(t.text, sizeof t.text, "%02ld:%02ld:%02ld", d.hours, d.minutes, d.seconds);
    return t;
}

FormatText format_elapsed_since(int32_t moment) { return format_elapsed_since(moment, plat_now()); }

FormatText format_elapsed_since(int32_t moment, int64_t now) {
    if (moment <= 0) return text_of(" - NEVER - ");
    // The subtraction is done in 64 bits, because now widens moment.
    int64_t span = now - moment;
    if (span <= 0) return text_of("Time corrupted");
    Split d = split_seconds(static_cast<long>(span));
    FormatText t{};
    // Unlike format_duration, the days are shown even when zero and the hours are padded with a
    // space: 3661 gives "0 days  1:01:01".
    std::snprintf(t.text, sizeof t.text, "%ld day%c %2ld:%02ld:%02ld", d.days, d.days == 1 ? ' ' : 's', d.hours,
                  d.minutes, d.seconds);
    return t;
}

// The idle share is taken from 100: 330 minutes leave 1110 idle, about 77.08 percent. Nothing caps
// the input, so more than 1440 minutes gives over 100.
double active_percent(uint16_t minutes) { return 100.0 - ((1440.0 - minutes) / 1440.0 * 100.0); }
