// Past 30 days: the heading and line bytes, which days are shown, and
// ZLOG.DAT missing, empty or cut short.
#include <cstdio>
#include <string>
#include <vector>

#include "stats/past_days.h"
#include "stats_test.h"

namespace {

const std::string HEADING = crlf({"", " -[ Past 30 Days Activity for Test Board ]-", "",
                                   "  Date      Total  System Activity  Message/Mail Statistics  Files",
                                   "            Calls  (HH:MM) %Active   Posts   EMail   Fback   U/L'd",
                                   "  ~~~~      ~~~~~  ~~~~~~~ ~~~~~~~   ~~~~~   ~~~~~   ~~~~~   ~~~~~"});

// The defaults agree with plain_line: 60 of a day's 1440 minutes show as 1:00 and 4.17%, with one
// call and the other counters at zero.
ZlogDay day(const std::string& date, uint16_t calls = 1, uint16_t minutes = 60) {
    ZlogDay d;
    d.date = date;
    d.calls = calls;
    d.active_minutes = minutes;
    return d;
}

// The plain line of a day with one call and an hour of use.
std::string plain_line(const std::string& date) { return date + "        1   1:00     4.17%       0       0       0       0\r\n"; }

class PastDaysTest : public StatsTest {
protected:
    std::string show(const Board& b) {
        load(b);
        show_past_30_days();
        return harness_take_output();
    }
    static Board with_days(const std::vector<ZlogDay>& days) {
        Board b = plain_board();
        b.zlog = days;
        return b;
    }
    // The expected lines for days(), so both must turn i into a date in the same way. A month gets
    // 28 days here, which keeps the dates real: 0 is January 1, 27 is January 28 and 28 is
    // February 1.
    static std::string dates(int first, int count) {
        std::string s;
        for (int i = first; i < first + count; ++i) s += plain_line(mmddyy(2026, 1 + i / 28, 1 + i % 28));
        return s;
    }
    static std::vector<ZlogDay> days(int count) {
        std::vector<ZlogDay> v;
        for (int i = 0; i < count; ++i) v.push_back(day(mmddyy(2026, 1 + i / 28, 1 + i % 28)));
        return v;
    }
    bool logged() const {
        // The literals are split after \x03 because a hex escape takes in all the hex digits that
        // follow it: \x031 would be read as a single escape.
        return read_file(path("gfiles/sysop.log")).find("   \x03" "1KESP\x03" "2: \x03" "5viewed Past 30 Days Statistics") !=
               std::string::npos;
    }
};

TEST_F(PastDaysTest, HeadingAndLineBytes) {
    // default_board leaves ANSI on, so this is the test that pins the colour of the heading and
    // day lines.
    Board b = default_board();
    ZlogDay d = day("12/21/26", 12, 330);
    d.posts = 3;
    d.email = 4;
    d.feedback = 5;
    d.uploads = 6;
    // 65535 is the most a 16-bit counter holds and must still fit its column; 780 minutes give a
    // two-digit hour, 13:00, and 780 / 1440 = 54.17%.
    ZlogDay busy = day("12/20/26", 65535, 780);
    busy.posts = busy.email = busy.feedback = busy.uploads = 65535;
    b.zlog = {d, busy};
    EXPECT_EQ(ANSI_NL " " SGR_4F "-[ Past 30 Days Activity for Test Board ]-" ANSI_END ANSI_NL
              SGR_4F "  Date      Total  System Activity  Message/Mail Statistics  Files" ANSI_END
              SGR_4F "            Calls  (HH:MM) %Active   Posts   EMail   Fback   U/L'd" ANSI_END
              SGR_04 "  ~~~~      ~~~~~  ~~~~~~~ ~~~~~~~   ~~~~~   ~~~~~   ~~~~~   ~~~~~" ANSI_END
              SGR_0E "12/21/26       12   5:30    22.92%       3       4       5       6" ANSI_END
              SGR_0E "12/20/26    65535  13:00    54.17%   65535   65535   65535   65535" ANSI_END,
              show(b));
    EXPECT_TRUE(logged());
}

TEST_F(PastDaysTest, WhichDaysAreShown) {
    const struct {
        const char* what;
        std::vector<ZlogDay> days;
        std::string shown;  // after the heading; "-" for no heading
    } cases[] = {
        {"one day", days(1), dates(0, 1)},
        {"thirty", days(30), dates(0, 30)},
        {"forty: the first thirty", days(40), dates(0, 30)},
        {"empty days first", [] {
             std::vector<ZlogDay> v{day(""), day("1")};
             for (const ZlogDay& d : days(3)) v.push_back(d);
             return v;
         }(),
         dates(0, 3)},
        {"empty days between do not count toward thirty", [] {
             std::vector<ZlogDay> v = days(35);
             v.insert(v.begin() + 5, 5, day("x"));
             return v;
         }(),
         dates(0, 30)},
        {"only empty days", {day(""), day("1"), day("")}, ""},
        {"two characters is a day", {day("ab")}, plain_line("ab")},
    };
    for (const auto& c : cases) {
        fresh();
        std::string out = show(with_days(c.days));
        EXPECT_EQ(HEADING + c.shown, out) << c.what;
    }
}

TEST_F(PastDaysTest, DateTextIsShownWholeAndPrintable) {
    // A date holds digits and '/': any byte that would move the cursor,
    // break the line or talk to a telnet client (0xFF) is shown as '.';
    // one without a terminator is all text.
    const struct {
        std::string field;  // the nine bytes of the date field
        std::string shown;
    } cases[] = {
        {"12/21/26X", "12/21/26X"},
        {std::string("12/21\r\n26\0", 9), "12/21..26"},
        {"\b\b\b\x7f\xff/21/", "...../21/"},
        {std::string("\x1b[2J\0\0\0\0\0", 9), ".[2J"},
    };
    for (const auto& c : cases) {
        fresh();
        Board b = plain_board();
        std::string rec = c.field + std::string("\x3c\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12);
        b.write_zlog = false;
        b.files.push_back({"data/ZLOG.DAT", rec});
        EXPECT_EQ(HEADING + plain_line(c.shown), show(b)) << c.shown;
    }
}

TEST_F(PastDaysTest, DamagedOrMissingFile) {
    const std::string two = [] {
        std::vector<unsigned char> v = encode_zlog(days(2));
        return std::string(v.begin(), v.end());
    }();
    const struct {
        const char* what;
        bool present;
        std::string bytes;
        std::string output;
        int exit_code;
    } cases[] = {
        // A new board has none yet: the caller is told and the menu goes on.
        {"missing", false, "", "data/ZLOG.DAT not found.\r\n", -1},
        {"empty", true, "", "", -1},
        {"shorter than a record", true, two.substr(0, 20), "", -1},
        {"cut in the middle of a record", true, two + two.substr(0, 10), HEADING + dates(0, 2), -1},
    };
    for (const auto& c : cases) {
        fresh();
        Board b = plain_board();
        b.write_zlog = false;
        if (c.present) b.files.push_back({"data/ZLOG.DAT", c.bytes});
        load(b);
        EXPECT_EQ(c.exit_code, exit_code_of([] { show_past_30_days(); })) << c.what;
        EXPECT_EQ(c.output, harness_take_output()) << c.what;
        EXPECT_TRUE(logged()) << c.what << ": the log line comes first";
    }
}

TEST_F(PastDaysTest, EndedCallShowsNothingAndFreesTheFile) {
    load(with_days(days(5)));
    call_ended = true;
    // Every visit closes the file: a leak would run out of handles.
    for (int i = 0; i < 300; ++i) show_past_30_days();
    call_ended = false;
    EXPECT_EQ("", harness_take_output());
    show_past_30_days();
    EXPECT_EQ(HEADING + dates(0, 5), harness_take_output());
}

TEST_F(PastDaysTest, MenuOffersTheScreenWhenSwitchedOn) {
    for (bool on : {false, true}) {
        fresh();
        Board b = with_days(days(2));
        set_switch(b, CFG_LINE_PAST_DAYS, on);
        ASSERT_EQ(0, write_board(b, dir_));
        harness_keys("YPQ");
        DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
        EXPECT_EQ(0, r.exit_code);
        EXPECT_EQ(on, r.output.find("[P]ast 30 Day's Statistics\r\n") != std::string::npos);
        EXPECT_EQ(on, r.output.find(HEADING + dates(0, 2)) != std::string::npos) << r.output;
    }
}

}  // namespace
