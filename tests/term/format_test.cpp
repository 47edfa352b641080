// The shared formatters: name case, counts, ordinals, clock times, spans
// and the time since a moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "term/format.h"
#include "support/harness.h"

namespace {

// Checks the formatters with tables of inputs and exact texts, padding blanks included, with most
// cases set at the limits where a format changes. Apart from the elapsed time, which also reads
// the harness clock, the results depend on the arguments alone.
TEST(FormatTest, NameCaseCapitalisesAfterSpacesOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"JOHN DOE", "John Doe"},
        {"john SMITH", "John Smith"},
        {"  BOB", "  Bob"},
        {"O'BRIEN", "O'brien"},
        {"MARY-JANE SMITH", "Mary-jane Smith"},
        {"a  b", "A  B"},
        {"X", "X"},
        {"\xC9LAN VITAL", "\xC9lan Vital"},  // bytes above 127 pass unchanged
        {"R2D2 #7", "R2d2 #7"},
    };
    for (const auto& c : cases) {
        // name_case changes the text in place, so each literal is copied into a writable buffer
        // first.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        // Compares the two pointers, not the texts: the same buffer must come back.
        EXPECT_EQ(buf, name_case(buf)) << "returns its argument";
        EXPECT_STREQ(c.out, buf) << c.in;
    }
}

TEST(FormatTest, CountsTakeACommaPerThreeDigits) {
    const struct {
        uint32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},         {7, "7"},           {999, "999"},           {1000, "1,000"},
        {12345, "12,345"}, {999999, "999,999"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.text, format_count(c.value).text) << c.value;
}

TEST(FormatTest, OrdinalsTakeThInEveryHundredsTeens) {
    // The last two digits decide before the last one does: 1011 ends in 11 and takes "th", while
    // 1001 and 21 take "st".
    const struct {
        uint32_t n;
        const char* suffix;
    } cases[] = {
        {0, "th"},   {1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},    {10, "th"},   {11, "th"},
        {12, "th"},  {13, "th"},  {14, "th"},  {21, "st"},  {22, "nd"},   {23, "rd"},   {50, "th"},
        {51, "st"},  {101, "st"}, {102, "nd"}, {111, "th"}, {112, "th"},  {113, "th"},  {121, "st"},
        {1000, "th"}, {1001, "st"}, {1011, "th"}, {4294967295u, "th"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.suffix, ordinal_suffix(c.n)) << c.n;
}

TEST(FormatTest, ClockTextsForTimesOfDayAndSpans) {
    // Hours are padded to two places with a blank, and the form without am or pm ends in a blank.
    // That form does not wrap at a day: 1440 is 24:00, and only 60 hours (3600) return to 0:00.
    const struct {
        uint16_t minutes;
        bool twelve_hour;
        const char* text;
    } cases[] = {
        {0, true, "12:00 am"},    {10, true, "12:10 am"},   {60, true, " 1:00 am"},  {90, true, " 1:30 am"},
        {545, true, " 9:05 am"},  {719, true, "11:59 am"},  {720, true, "12:00 pm"}, {725, true, "12:05 pm"},
        {780, true, " 1:00 pm"},  {1320, true, "10:00 pm"}, {1439, true, "11:59 pm"},
        {0, false, " 0:00 "},     {65, false, " 1:05 "},    {330, false, " 5:30 "},  {780, false, "13:00 "},
        {1440, false, "24:00 "},  {3600, false, " 0:00 "},  {3599, false, "59:59 "},
        {65535, false, "12:15 "},  // 1092 hours, taken modulo 60
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.text, format_clock(c.minutes, c.twelve_hour).text) << c.minutes << " " << c.twelve_hour;
}

TEST(FormatTest, DurationsInDaysHoursMinutesSeconds) {
    // 200000 is 2 days (172800), 7 hours (25200), 33 minutes and 20 seconds. The day part is left
    // out below 86400, and "day" takes an extra blank to stay as wide as "days".
    const struct {
        int32_t seconds;
        const char* text;
    } cases[] = {
        {0, " - NEVER - "},
        {-5, " - NEVER - "},
        {INT32_MIN, " - NEVER - "},
        {1, "00:00:01"},
        {3725, "01:02:05"},
        {86399, "23:59:59"},
        {86400, "1 day  00:00:00"},
        {200000, "2 days 07:33:20"},
        {INT32_MAX, "24855 days 03:14:07"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.text, format_duration(c.seconds).text) << c.seconds;
}

TEST(FormatTest, ElapsedSinceReadsTheClock) {
    // There is no fixture here, so the test resets the harness itself before it reads the clock.
    // All moments are built from that one reading and are exact to the second only while the clock
    // stands still.
    harness_reset();
    const int32_t now = static_cast<int32_t>(harness_now());
    // Unlike format_duration, the day part shows even at 0. A moment equal to now already counts
    // as corrupted, while 0 and below mean never.
    const struct {
        int32_t moment;
        const char* text;
    } cases[] = {
        {now - 1, "0 days  0:00:01"},
        {now - 5400, "0 days  1:30:00"},
        {now - 86400, "1 day   0:00:00"},
        {now - (2 * 86400 + 11 * 3600 + 5 * 60 + 9), "2 days 11:05:09"},
        {now, "Time corrupted"},
        {now + 60, "Time corrupted"},
        {0, " - NEVER - "},
        {-1, " - NEVER - "},
        {1, "20809 days 13:59:59"},  // from the first second of 1970 to 2026-12-22 14:00
    };
    for (const auto& c : cases) EXPECT_STREQ(c.text, format_elapsed_since(c.moment).text) << c.moment;
}

}  // namespace
