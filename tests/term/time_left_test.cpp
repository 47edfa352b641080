// The caller's remaining time against the clock, the midnight rule, and
// the prefix written before prompts.
#include "term/time_left.h"
#include "term_test.h"

namespace {

class TimeLeftTest : public TermTest {
protected:
    void SetUp() override {
        TermTest::SetUp();
        call_info.ansi = 1;
    }
    // The clock, then the call's figures.
    void at(int hour, int minute, int second, int32_t logon, int32_t on, double left) {
        // SetUp fills in logon_time and seconds_left as well, so this has to be called after it.
        harness_set_clock(2026, 12, 22, hour, minute, second);
        call_info.logon_time = logon;
        call_info.seconds_on = on;
        call_info.seconds_left = left;
    }
};

std::string prefix(const char* hms) {
    return std::string(SGR_BOLD_YELLOW "[" SGR_BOLD_GREEN) + hms + SGR_BOLD_YELLOW "] ";
}

TEST_F(TimeLeftTest, RemainingTimeAndPrefix) {
    // What remains is left - (clock - logon - on). For "drop file ahead of clock" that is 600 -
    // (-30 - 0) = 630. Fractions are cut when shown, so 119.5 reads 00:01:59, and the hours field
    // widens past two digits when it must.
    struct Case {
        const char* name;
        int h, m, s;
        int32_t logon, on;
        double left;
        double remaining;
        const char* hms;
        bool short_warning;
    } cases[] = {
        {"ten minutes", 10, 2, 0, 10 * 3600, 120, 600, 600, "00:10:00", false},
        {"running short", 10, 0, 0, 10 * 3600, 0, 119.5, 119.5, "00:01:59", true},
        {"exactly zero", 10, 0, 0, 10 * 3600, 0, 0, 0, "00:00:00", true},
        {"drop file ahead of clock", 9, 59, 30, 10 * 3600, 0, 600, 630, "00:10:30", false},
        {"over 99 hours", 10, 0, 0, 10 * 3600, 0, 360000 + 61, 360061, "100:01:01", false},
    };
    for (const auto& c : cases) {
        SetUp();
        at(c.h, c.m, c.s, c.logon, c.on, c.left);
        EXPECT_DOUBLE_EQ(c.remaining, seconds_remaining()) << c.name;
        // Exactly zero seconds is not yet expired: the caller gets the warning and the prefix, and
        // the call goes on.
        EXPECT_FALSE(check_time_left()) << c.name;
        std::string expected = c.short_warning ? SGR_89 "Time is running short..." SGR_WHITE "\r" SGR_WHITE "\n" : "";
        EXPECT_EQ(expected + prefix(c.hms), harness_output()) << c.name;
        EXPECT_FALSE(call_ended) << c.name;
    }
}

TEST_F(TimeLeftTest, LogonBeforeMidnight) {
    // The clock stands at 60 and the logon at 86280, so the logon moves back a day to -120. That
    // makes 180 seconds elapsed, and 1000 - 180 = 820.
    at(0, 1, 0, 23 * 3600 + 58 * 60, 0, 1000);
    EXPECT_DOUBLE_EQ(820, seconds_remaining());
    EXPECT_EQ(-120, call_info.logon_time);
    EXPECT_DOUBLE_EQ(820, seconds_remaining());  // moved back only once
    EXPECT_EQ(-120, call_info.logon_time);
}

TEST_F(TimeLeftTest, ExpiredTimeEndsTheCallWithoutPrefix) {
    // One second past the allowance gives -1, the first whole second that ends the call.
    at(10, 0, 1, 10 * 3600, 0, 0);
    EXPECT_TRUE(check_time_left());
    EXPECT_TRUE(call_ended);
    EXPECT_EQ("\r" SGR_WHITE "\nTime Expired." SGR_WHITE "\r" SGR_WHITE "\n", harness_output());
    EXPECT_TRUE(check_time_left());  // stays ended, writes nothing
}

TEST_F(TimeLeftTest, NoExpiryDuringChat) {
    at(10, 0, 1, 10 * 3600, 0, 0);
    chat_active = true;
    check_time_expired();
    EXPECT_FALSE(call_ended);
    EXPECT_EQ("", harness_output());
    // The clock has not moved, so ending the chat is all that lets the same overdrawn time end the
    // call.
    chat_active = false;
    check_time_expired();
    EXPECT_TRUE(call_ended);
}

TEST_F(TimeLeftTest, FormatHms) {
    // A negative value has one day added once: -1 becomes 86399, or 23:59:59. For -90000 that
    // still leaves -3600, hence the signed hour, and -86461 leaves -61, which puts a sign on both
    // minutes and seconds. A null text asks only for a non-empty result.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {59.9, "00:00:59"}, {3661, "01:01:01"}, {-1, "23:59:59"},
                 {86399, "23:59:59"}, {-0.5, "23:59:59"},
                 // More than a day below zero: each field keeps two digits after its sign.
                 {-90000, "-01:00:00"}, {-86461, "00:-01:-01"}, {1e300, nullptr}};
    for (const auto& c : cases) {
        const char* got = format_hms(c.seconds);
        if (c.text) {
            EXPECT_STREQ(c.text, got) << c.seconds;
        } else {
            EXPECT_LT(0u, std::string(got).size());  // absurd values stay defined
        }
    }
    // The pointers are compared, not the texts: a result must be used or copied before the next
    // call overwrites it.
    EXPECT_EQ(format_hms(1), format_hms(2));  // one shared buffer
}

}  // namespace
