// Birthday watch: the three columns and their widths, the calendar days
// around today (month and year ends, 29 February), the users beyond the
// kept rows, the log entry and the reuse of an earlier pass.
#include <string>

#include "stats/birthdays.h"
#include "stats/tally.h"
#include "stats_test.h"

namespace {

// Checks the birthday screen byte for byte. A typical test takes the board with the birthday
// switch on, gives users a birth month and day, loads it, calls show_birthday_watch and compares
// screen() with rows put together from padded cells. The result depends on the harness's clock as
// well as on the users, so the calendar test sets a new date for each of its cases. The last test
// writes the board to disk and runs the whole door instead, because it looks at the menu, the log
// and the order of output.
class BirthdayWatchTest : public StatsTest {
protected:
    static Board board() {
        Board b = plain_board();
        set_switch(b, CFG_LINE_BIRTHDAYS, true);
        return b;
    }
    // The screen without the pass's own line.
    static std::string screen() {
        // The line is stripped only when it opens the output; otherwise the text comes back whole,
        // so stray output ahead of it still fails the comparison.
        const std::string gathering = "Gathering/Tabulating data...please standby...data tabulated\r\n";
        const std::string& out = harness_output();
        return out.compare(0, gathering.size(), gathering) == 0 ? out.substr(gathering.size()) : out;
    }
};

// Padding by the full width before cutting serves short and long text alike: "Alice #4" in 27
// gains 19 spaces, and a longer label loses its tail.
std::string cell(const std::string& s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }

const std::string HEADING = cell("Tomorrow", 27) + cell("Today", 27) + cell("Yesterday", 25) + "\r\n";

void born(Board& b, uint16_t n, const std::string& handle, int month, int day) {
    set_user(b, n, handle).set_u8(USER_BIRTH_MONTH, month).set_u8(USER_BIRTH_DAY, day);
}

TEST_F(BirthdayWatchTest, NoBirthdaysShowsTheHeadingOnly) {
    load(board());
    show_birthday_watch();
    EXPECT_EQ(HEADING, screen());
}

TEST_F(BirthdayWatchTest, ColumnsRowsAndEmptyCells) {
    // The harness's today is 22 December 2026.
    Board b = board();
    born(b, 4, "ALICE", 12, 23);
    born(b, 5, "BOB", 12, 21);
    born(b, 6, "CAROL", 12, 23);
    load(b);
    show_birthday_watch();
    EXPECT_EQ(HEADING + cell("Alice #4", 27) + std::string(27, ' ') + cell("Bob #5", 25) + "\r\n" +
                  cell("Carol #6", 27) + std::string(27, ' ') + "\r\n",
              screen());
}

TEST_F(BirthdayWatchTest, LongLabelsAreCutAtTheirColumn) {
    Board b = board();
    const std::string handle = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // label "Abcdef... #n", 29 characters
    born(b, 4, handle, 12, 23);
    born(b, 5, handle, 12, 22);
    born(b, 6, handle, 12, 21);
    load(b);
    show_birthday_watch();
    const std::string label = "Abcdefghijklmnopqrstuvwxyz #";
    EXPECT_EQ(HEADING + label.substr(0, 27) + label.substr(0, 27) + label.substr(0, 25) + "\r\n", screen());
}

TEST_F(BirthdayWatchTest, ColoursOfHeadingAndLabels) {
    Board b = board();
    set_drop(b, DROP_ANSI, "1");
    born(b, 4, "ALICE", 12, 22);
    load(b);
    show_birthday_watch();
    EXPECT_NE(std::string::npos,
              harness_output().find(SGR_02 + HEADING.substr(0, 79) + ANSI_END + std::string(27, ' ') + SGR_0B +
                                    cell("Alice #4", 27) + ANSI_NL))
        << harness_output();
}

TEST_F(BirthdayWatchTest, YesterdayAndTomorrowAreCalendarDays) {
    struct Case {
        int year, month, day;      // today
        int birth_month, birth_day;
        const char* column;        // "tomorrow", "today", "yesterday" or "none"
    };
    const Case cases[] = {
        {2027, 1, 1, 12, 31, "yesterday"},  // across the year end
        {2026, 12, 31, 1, 1, "tomorrow"},
        {2026, 4, 30, 5, 1, "tomorrow"},  // across a month end
        {2026, 5, 1, 4, 30, "yesterday"},
        {2026, 5, 1, 5, 2, "tomorrow"},
        {2026, 5, 1, 3, 31, "none"},
        {2027, 3, 1, 2, 28, "yesterday"},  // a common year
        {2027, 3, 1, 2, 29, "none"},       // 29 February in a common year: no day
        {2027, 2, 28, 2, 29, "none"},
        {2027, 2, 28, 3, 1, "tomorrow"},
        {2028, 2, 28, 2, 29, "tomorrow"},  // a leap year
        {2028, 2, 29, 2, 29, "today"},
        {2028, 3, 1, 2, 29, "yesterday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) +
                     " born " + std::to_string(c.birth_month) + "/" + std::to_string(c.birth_day));
        fresh();
        harness_set_clock(c.year, c.month, c.day, 12, 0, 0);
        Board b = board();
        born(b, 4, "DORA", c.birth_month, c.birth_day);
        load(b);
        show_birthday_watch();
        const std::string label = "Dora #4";
        std::string row;
        if (std::string(c.column) == "tomorrow") row = cell(label, 27) + std::string(27, ' ') + "\r\n";
        if (std::string(c.column) == "today") row = std::string(27, ' ') + cell(label, 27) + "\r\n";
        if (std::string(c.column) == "yesterday") row = std::string(54, ' ') + cell(label, 25) + "\r\n";
        EXPECT_EQ(HEADING + row, screen());
    }
}

TEST_F(BirthdayWatchTest, UsersBeyondTheKeptRowsAreCounted) {
    Board b = board();
    for (uint16_t n = 4; n < 4 + 27; ++n) born(b, n, "U" + std::to_string(n), 12, 22);
    born(b, 31, "NEXT DAY", 12, 23);
    load(b);
    show_birthday_watch();
    std::string expected = HEADING + cell("Next Day #31", 27) + cell("U4 #4", 27) + "\r\n";
    for (uint16_t n = 5; n < 4 + 25; ++n)
        expected += std::string(27, ' ') + cell("U" + std::to_string(n) + " #" + std::to_string(n), 27) + "\r\n";
    expected += std::string(27, ' ') + cell("...and 2 more", 27) + "\r\n";
    EXPECT_EQ(expected, screen());
}

TEST_F(BirthdayWatchTest, LogsAndReusesAnEarlierPass) {
    Board b = board();
    set_switch(b, CFG_LINE_TODAY, true);
    born(b, 4, "ALICE", 12, 22);
    ASSERT_EQ(0, write_board(b, dir_));
    harness_keys("YSUQ");
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("[U]ser Birthday Watch\r\n")) << r.output;
    size_t gathering = r.output.find("Gathering/Tabulating");
    size_t watch = r.output.find(HEADING + std::string(27, ' ') + cell("Alice #4", 27) + "\r\n");
    ASSERT_NE(std::string::npos, gathering);
    ASSERT_NE(std::string::npos, watch);
    EXPECT_LT(gathering, watch);
    EXPECT_EQ(std::string::npos, r.output.find("Gathering/Tabulating", gathering + 1));
    EXPECT_NE(std::string::npos, read_file(path("gfiles/sysop.log"))
                                     .find("\n   \x03" "1KESP\x03" "2: \x03" "5viewed Users Birthdays"));
}

}  // namespace
