// Whether a node may be called now: the option bits and the calling window
// against the platform's local clock, at every kind of moment of the week.
#include <string>
#include <vector>

#include "net_test.h"
#include "board/network_files.h"

namespace {

// Days of the week of December 2026 on the fake clock.
enum Day { SUN = 20, MON = 21, TUE = 22, WED = 23, THU = 24, FRI = 25, SAT = 26 };

struct RuleCase {
    const char* options;  // after "@node "
    Day day;
    int hour;
    int minute;
    bool allowed;
};

const RuleCase rule_cases[] = {
    // No options: always.
    {"", MON, 12, 0, true},
    {"&", SUN, 3, 0, true},
    // '+' and '~': never.
    {"+", SAT, 12, 0, false},
    {"~", SUN, 3, 0, false},
    {"+ (8)17", TUE, 12, 0, false},
    // '-': not weekdays 07:00-22:59, not Sunday 16:00-22:59.
    {"-", MON, 6, 59, true},
    {"-", MON, 7, 0, false},
    {"-", FRI, 22, 59, false},
    {"-", FRI, 23, 0, true},
    {"-", SAT, 12, 0, true},
    {"-", SUN, 15, 59, true},
    {"-", SUN, 16, 0, false},
    {"-", SUN, 22, 59, false},
    {"-", SUN, 23, 0, true},
    // '=': not weekdays 07:00-17:59.
    {"=", WED, 12, 0, false},
    {"=", WED, 6, 59, true},
    {"=", THU, 7, 0, false},
    {"=", THU, 17, 59, false},
    {"=", THU, 18, 0, true},
    {"=", SAT, 12, 0, true},
    {"=", SUN, 12, 0, true},
    // S < T: minute 12 of hour S to minute 30 of hour T - 1.
    {"(8)17", TUE, 7, 59, false},
    {"(8)17", TUE, 8, 11, false},
    {"(8)17", TUE, 8, 12, true},
    {"(8)17", TUE, 12, 0, true},
    {"(8)17", TUE, 16, 30, true},
    {"(8)17", TUE, 16, 31, false},
    {"(8)17", TUE, 17, 0, false},
    // S > T: the window spans midnight.
    {"(22)6", TUE, 22, 11, false},
    {"(22)6", TUE, 22, 12, true},
    {"(22)6", TUE, 23, 0, true},
    {"(22)6", TUE, 0, 0, true},
    {"(22)6", TUE, 5, 30, true},
    {"(22)6", TUE, 5, 31, false},
    {"(22)6", TUE, 6, 0, false},
    {"(22)6", TUE, 12, 0, false},
    // Ends at midnight (T = 0 or 24).
    {"(20)0", SAT, 19, 59, false},
    {"(20)0", SAT, 20, 11, false},
    {"(20)0", SAT, 20, 12, true},
    {"(20)0", SAT, 23, 30, true},
    {"(20)0", SAT, 23, 31, false},
    {"(20)0", SAT, 0, 5, false},
    {"(18)24", SAT, 18, 12, true},
    {"(18)24", SAT, 23, 31, false},
    {"(0)24", SAT, 0, 11, false},
    {"(0)24", SAT, 0, 12, true},
    {"(0)24", SAT, 23, 31, false},
    {"(24)0", SAT, 12, 0, false},
    // Starts at midnight (S = 0 or 24).
    {"(0)6", SUN, 0, 11, false},
    {"(0)6", SUN, 0, 12, true},
    {"(0)6", SUN, 5, 30, true},
    {"(0)6", SUN, 5, 31, false},
    {"(0)6", SUN, 6, 0, false},
    {"(0)6", SUN, 23, 0, false},
    {"(24)6", SUN, 0, 12, true},
    {"(24)6", SUN, 12, 0, false},
    // Equal hours, or a negative hour: no window.
    {"(6)6", TUE, 3, 0, true},
    {"(0)0", TUE, 0, 0, true},
    {"(5", SAT, 3, 0, true},
    {"(5)", SAT, 3, 0, false},  // the end hour reads past the line end: 0
    {")9", SAT, 12, 0, true},
    {"(-1)9", SAT, 3, 0, true},   // the minus sign also sets the '-' bit ...
    {"(-1)9", MON, 8, 0, false},  // ... which holds on weekdays
    {"(5)-2", SAT, 3, 0, true},
    // Bits and window together.
    {"- (8)17", SAT, 8, 11, false},
    {"- (8)17", SAT, 8, 12, true},
    {"- (20)0", FRI, 22, 30, false},
    {"- (20)0", FRI, 23, 15, true},
    {"= (6)9", WED, 6, 30, true},
    {"= (6)9", WED, 7, 30, false},
};

class CalloutRuleTest : public NetTest {};

TEST_F(CalloutRuleTest, EveryCaseOfTheWeekAndTheWindow) {
    std::string text;
    for (size_t i = 0; i < sizeof rule_cases / sizeof rule_cases[0]; ++i)
        text += "@" + std::to_string(i + 1) + " " + rule_cases[i].options + "\r\n";
    load(board_with({wwivnet(text, {})}));
    load_callout();
    ASSERT_EQ(static_cast<long>(sizeof rule_cases / sizeof rule_cases[0]), networks[0].callout_count);

    for (size_t i = 0; i < sizeof rule_cases / sizeof rule_cases[0]; ++i) {
        const RuleCase& c = rule_cases[i];
        harness_set_clock(2026, 12, c.day, c.hour, c.minute, 30);
        EXPECT_EQ(c.allowed, callout_allowed_now(static_cast<long>(i)))
            << "\"" << c.options << "\" on Dec " << c.day << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(CalloutRuleTest, TheFakeClockGivesTheDaysUsed) {
    const int days[] = {SUN, MON, TUE, WED, THU, FRI, SAT};
    for (int d = 0; d < 7; ++d) {
        harness_set_clock(2026, 12, days[d], 12, 0, 0);
        EXPECT_EQ(d, plat_local_now().weekday);
    }
}

TEST_F(CalloutRuleTest, AnIndexOutsideTheTableIsNeverCallable) {
    load(board_with({wwivnet("@5", {})}));
    EXPECT_FALSE(callout_allowed_now(0));  // not loaded yet
    load_callout();
    EXPECT_TRUE(callout_allowed_now(0));
    EXPECT_FALSE(callout_allowed_now(1));
    EXPECT_FALSE(callout_allowed_now(-1));
}

}  // namespace
