// Today's statistics: the screen's bytes, the value of each line, the lines
// that depend on the host's hours, and a second visit without a new pass.
#include <functional>
#include <string>

#include "control/main_menu.h"
#include "stats/tally.h"
#include "stats/today.h"
#include "stats_test.h"

namespace {

// Checks what show_todays_statistics prints, byte by byte or line by line. A test starts from a
// ready-made board, pokes status, config or user fields, and hands it to show, which loads it and
// returns the printed text. line_of then picks out one line by its label, or the test searches the
// text itself. Tests that go through several boards call fresh before the next one, because
// tabulated totals are kept from one visit to the next. The menu test runs the whole door instead,
// from a board written to disk.
class TodayTest : public StatsTest {
protected:
    // Takes the output rather than peeking at it, so text from this visit does not turn up again
    // in a later one.
    std::string show(const Board& b) {
        load(b);
        show_todays_statistics();
        return harness_take_output();
    }
    // The line of the plain screen that begins with label, without its CR LF.
    static std::string line_of(const std::string& out, const std::string& label) {
        // Searching with the CR LF in front ties the label to the start of a line, so the same
        // words in the middle of a line do not match. A label on the very first line would not be
        // found.
        size_t at = out.find("\r\n" + label);
        // The empty string stands for "no such line", which is how the table in ValuesOfTheLines
        // asks for a line to be absent.
        if (at == std::string::npos) return "";
        at += 2;
        // Without a closing CR LF, find gives npos and the length becomes huge; substr then cuts
        // it at the end of the text.
        return out.substr(at, out.find("\r\n", at) - at);
    }
};

TEST_F(TodayTest, ScreenBytes) {
    std::string out = show(default_board());
    // One literal covers the whole screen, so the order of lines, the spacing and each colour
    // change count. Active Today ties its two figures together: 1:35 is 95 minutes, and 95 of 1440
    // is 6.597, printed as 6.60%.
    EXPECT_EQ(SGR_06 "Gathering/Tabulating data...please standby..." SGR_0E "data tabulated" ANSI_END ANSI_NL
              "  " SGR_4F "-[ Test Board Statistics for 12/22/26 ]-" ANSI_END ANSI_NL
              SGR_0A "WWIV version    :" SGR_0B " 4.31" ANSI_END
              SGR_0A "Registration #  :" SGR_81 " NONE" ANSI_END
              SGR_0A "Active Today    :" SGR_0B "  1:35  " SGR_0F "(6.60%)" ANSI_END
              SGR_0A "Messages Today  :" SGR_0B " 2" ANSI_END
              SGR_0A "E-Mail Today    :" SGR_0B " 1" ANSI_END
              SGR_0A "Feedback Today  :" SGR_0B " 0" ANSI_END
              SGR_0A "Uploads Today   :" SGR_0B " 1" ANSI_END
              SGR_0A "Calls Today     :" SGR_0B " 5" ANSI_END
              SGR_0A "Last Date Active:" SGR_0B " 12/22/26" ANSI_END
              SGR_0A "GFiles Updated  :" SGR_0B " 12/20/26" ANSI_END
              SGR_0A "Calls to Date   :" SGR_0B " 101" ANSI_END
              SGR_0A "Male Users      :" SGR_0B " 3" ANSI_END
              SGR_0A "Female Users    :" SGR_0B " 0" ANSI_END
              SGR_0A "Lowest User Age :" SGR_0B " 30" ANSI_END
              SGR_0A "Highest User Age:" SGR_0B " 30" ANSI_END
              SGR_0A "Average User Age:" SGR_0B " 30" ANSI_END
              SGR_0A "Total Users     :" SGR_0B " 3" ANSI_END
              SGR_0A "Max. User Slots :" SGR_0B " 500" ANSI_END ANSI_NL,
              out);
    // The literal is split after each \x03 because a hex escape takes in all hex digits that
    // follow: "\x031" would be the single character 0x31, not the colour code and a 1.
    EXPECT_NE(std::string::npos, read_file(path("gfiles/sysop.log")).find("   \x03" "1KESP\x03" "2: \x03" "5viewed Today's Statistics"));
}

TEST_F(TodayTest, ScheduleLinesBytes) {
    Board b = default_board();
    // Above 2147483647, so a signed 32-bit value would print as negative. A number other than 0
    // also changes the colour from the blinking red of NONE to SGR_0B.
    put_u32(b.config, CFG_REGISTRATION, 4000000000u);
    // Times are minutes after midnight: 90 is 1:30 am, 1380 is 23 * 60 or 11:00 pm, and 1320 is 22
    // * 60 or 10:00 pm. The net-only window runs past midnight.
    put_u16(b.config, CFG_EVENT_TIME, 90);
    put_u16(b.config, CFG_NET_ONLY_START, 1380);
    put_u16(b.config, CFG_NET_ONLY_END, 60);
    put_u16(b.config, CFG_CHAT_START, 480);
    put_u16(b.config, CFG_CHAT_END, 1320);
    std::string out = show(b);
    EXPECT_NE(std::string::npos, out.find(SGR_0A "WWIV version    :" SGR_0B " 4.31" ANSI_END
                                          SGR_0A "Registration #  :" SGR_0B " 4000000000" ANSI_END));
    // Matching from Max. User Slots to the closing blank line pins the order of the three extra
    // lines and shows that nothing stands between or after them.
    EXPECT_NE(std::string::npos,
              out.find(SGR_0A "Max. User Slots :" SGR_0B " 500" ANSI_END
                       SGR_0A "External Event  :" SGR_0F "  1:30 am" ANSI_END
                       SGR_0A "Net Only Between:" SGR_0F " 11:00 pm " SGR_0B "and" SGR_0F "  1:00 am" ANSI_END
                       SGR_0A "Chat Between    :" SGR_0F "  8:00 am " SGR_0B "and" SGR_0F " 10:00 pm" ANSI_END ANSI_NL))
        << out;
}

TEST_F(TodayTest, ValuesOfTheLines) {
    // Each row changes one line's source fields on a new plain board and names the line expected.
    // Versions are hundredths, so 5 gives 0.05. The caller number is shown plus one in 32 bits:
    // 999 gives 1,000 and 4294967295 wraps to 0.
    const struct {
        std::function<void(Board&)> set;
        const char* label;
        const char* line;  // "" when the line must not be there
    } cases[] = {
        {[](Board& b) { put_u16(b.status, ST_HOST_VERSION, 420); }, "WWIV", "WWIV version    : 4.20"},
        {[](Board& b) { put_u16(b.status, ST_HOST_VERSION, 5); }, "WWIV", "WWIV version    : 0.05"},
        {[](Board& b) { put_u16(b.status, ST_ACTIVE_MINUTES, 330); }, "Active", "Active Today    :  5:30  (22.92%)"},
        {[](Board& b) { put_u16(b.status, ST_ACTIVE_MINUTES, 780); }, "Active", "Active Today    : 13:00  (54.17%)"},
        {[](Board& b) { put_u16(b.status, ST_ACTIVE_MINUTES, 0); }, "Active", "Active Today    :  0:00  (0.00%)"},
        {[](Board& b) { put_u16(b.status, ST_ACTIVE_MINUTES, 1440); }, "Active", "Active Today    : 24:00  (100.00%)"},
        // The share is 100 - (1440 - a) / 1440 * 100 in double precision:
        // floats would show 36.87 for 531, and a * 100 / 1440 45.62 for 657.
        {[](Board& b) { put_u16(b.status, ST_ACTIVE_MINUTES, 531); }, "Active", "Active Today    :  8:51  (36.88%)"},
        {[](Board& b) { put_u16(b.status, ST_ACTIVE_MINUTES, 657); }, "Active", "Active Today    : 10:57  (45.63%)"},
        {[](Board& b) { put_u32(b.status, ST_CALLER_NUMBER, 999); }, "Calls to", "Calls to Date   : 1,000"},
        {[](Board& b) { put_u32(b.status, ST_CALLER_NUMBER, 4294967295u); }, "Calls to", "Calls to Date   : 0"},
        {[](Board& b) { put_u16(b.status, ST_FEEDBACK_TODAY, 65535); }, "Feedback", "Feedback Today  : 65535"},
        {[](Board& b) { put_u32(b.config, CFG_REGISTRATION, 1); }, "Registration", "Registration #  : 1"},
        {[](Board& b) { put_u16(b.config, CFG_EVENT_TIME, 0); }, "External", ""},
        {[](Board& b) { put_u16(b.config, CFG_EVENT_TIME, 1); }, "External", "External Event  : 12:01 am"},
        {[](Board& b) {
             // The end time alone hides the line here: a start of 60 is set, yet an end of 0 means
             // no line. The next row has an end of 1 and gets one.
             put_u16(b.config, CFG_NET_ONLY_START, 60);
             put_u16(b.config, CFG_NET_ONLY_END, 0);
         },
         "Net Only", ""},
        {[](Board& b) { put_u16(b.config, CFG_NET_ONLY_END, 1); }, "Net Only", "Net Only Between: 12:00 am and 12:01 am"},
        {[](Board& b) {
             put_u16(b.config, CFG_CHAT_START, 480);
             put_u16(b.config, CFG_CHAT_END, 0);
         },
         "Chat", ""},
        {[](Board& b) {
             // A start later than the end is a window over midnight; the two times are printed as
             // stored, not swapped.
             put_u16(b.config, CFG_CHAT_START, 1320);
             put_u16(b.config, CFG_CHAT_END, 480);
         },
         "Chat", "Chat Between    : 10:00 pm and  8:00 am"},
    };
    for (const auto& c : cases) {
        // Without a new start the totals and output of the previous row would leak into this one.
        fresh();
        Board b = plain_board();
        c.set(b);
        EXPECT_EQ(c.line, line_of(show(b), c.label)) << c.line;
    }
}

TEST_F(TodayTest, UserTotals) {
    // Ten users, four of them male, ages summing to 255.
    Board b = plain_board();
    // Drops the plain board's own users, so that only the ten records set below feed the totals.
    b.users.resize(1);
    // The sum of 255 over ten users is 25.5; the screen shows 25, so the average is cut, not
    // rounded.
    const unsigned ages[10] = {18, 22, 25, 25, 26, 27, 28, 29, 30, 25};
    for (uint16_t n = 1; n <= 10; ++n)
        set_user(b, n, "USER " + std::to_string(n)).set_u8(USER_AGE, ages[n - 1]).set_u8(USER_GENDER, n <= 4 ? 'M' : 'F');
    std::string out = show(b);
    EXPECT_NE(std::string::npos, out.find(crlf({"Male Users      : 4", "Female Users    : 6", "Lowest User Age : 18",
                                                "Highest User Age: 30", "Average User Age: 25",
                                                "Total Users     : 10", "Max. User Slots : 500"})))
        << out;

    // No users: the average is 0, and the start values show.
    fresh();
    Board none = plain_board();
    // The three user records are still in the list, so the zeros below show that the user count
    // decides how many are read, and that an average over 0 users does not divide by zero.
    put_u16(none.status, ST_USER_COUNT, 0);
    out = show(none);
    EXPECT_NE(std::string::npos, out.find(crlf({"Male Users      : 0", "Female Users    : 0", "Lowest User Age : 255",
                                                "Highest User Age: 0", "Average User Age: 0", "Total Users     : 0"})))
        << out;

    // Fewer records than the user count: the female count is the rest of
    // the user count, the average divides by the user count.
    fresh();
    Board short_list = plain_board();
    // Three records aged 30 against a count of 6: females are 6 - 3 = 3 and the average is 90 / 6
    // = 15.
    put_u16(short_list.status, ST_USER_COUNT, 6);
    out = show(short_list);
    EXPECT_NE(std::string::npos, out.find(crlf({"Male Users      : 3", "Female Users    : 3", "Lowest User Age : 30",
                                                "Highest User Age: 30", "Average User Age: 15"})))
        << out;
}

TEST_F(TodayTest, WwivFiveBoardGivesTheSameAgesFromBirthDates) {
    // The sample board as DOS hosts keep it (age bytes) and as WWIV 5 does
    // (age bytes 0, birth years from 1900): the same user totals.
    const LocalTime today{2026, 12, 22, 14, 0, 0, 2, 355};
    std::string totals[2];
    for (int wwiv5 = 0; wwiv5 < 2; ++wwiv5) {
        fresh();
        Board b = demo_board(today, harness_now());
        set_drop(b, DROP_ANSI, "0");
        if (wwiv5) make_wwiv5(b, today);
        std::string out = show(b);
        // The slice holds both gender lines and the three age lines, and stops before Total Users.
        // The asserts must come before substr, which throws when its start is npos.
        size_t from = out.find("Male Users"), to = out.find("Total Users");
        ASSERT_NE(std::string::npos, from) << out;
        ASSERT_NE(std::string::npos, to) << out;
        totals[wwiv5] = out.substr(from, to - from);
    }
    EXPECT_EQ(totals[0], totals[1]);
    // Equal texts alone would also pass if both boards lost their ages; a highest age of 0 rules
    // that out.
    EXPECT_EQ(std::string::npos, totals[1].find("Highest User Age: 0\r\n")) << totals[1];
}

// Calls Today gives the place the greeting gave: on WWIV 5 a caller at
// level 255, whom the host never counts, is one more than its count.
TEST_F(TodayTest, CallsTodayAgreesWithTheGreetingsPlace) {
    const LocalTime today{2026, 12, 22, 14, 0, 0, 2, 355};
    // All rows store 2 calls today and caller number 4. The CONFIG.DAT board shows 4 + 1 to date
    // because this call is not yet counted; WWIV 5 at level 20 already has it in both counters,
    // and at level 255 in neither, hence 3 and 5.
    const struct {
        bool wwiv5;
        unsigned level;
        const char* calls_today;
        const char* to_date;
    } cases[] = {
        {false, 255, "Calls Today     : 2", "Calls to Date   : 5"},  // counted after the door, as ever
        {true, 20, "Calls Today     : 2", "Calls to Date   : 4"},
        {true, 255, "Calls Today     : 3", "Calls to Date   : 5"},  // the sysop after ALICE and BOB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wwiv5 ? "WWIV 5, level " : "CONFIG.DAT, level ") + std::to_string(c.level));
        fresh();
        Board b = plain_board();
        // Record 2 is the caller, so this sets the level of the person on line.
        user(b, 2).set_u8(USER_SECURITY_LEVEL, c.level);
        put_u16(b.status, ST_CALLS_TODAY, 2);
        put_u32(b.status, ST_CALLER_NUMBER, 4);
        // Comes after the edits, so that it works on a board that already has the level and
        // counters of this row.
        if (c.wwiv5) make_wwiv5(b, today);
        const std::string out = show(b);
        EXPECT_EQ(c.calls_today, line_of(out, "Calls Today"));
        EXPECT_EQ(c.to_date, line_of(out, "Calls to Date"));
    }
}

TEST_F(TodayTest, SecondVisitReusesThePass) {
    load(plain_board());
    show_todays_statistics();
    std::string first = harness_take_output();
    ASSERT_EQ(0u, first.find("Gathering/Tabulating data...please standby...data tabulated\r\n"));
    // USER.LST changes: the screen still shows the totals of the first pass.
    write_file(path("data/USER.LST"), "");
    show_todays_statistics();
    std::string second = harness_take_output();
    // 16 is the length of "data tabulated" and its CR LF. The second visit must print all that
    // followed that line the first time, and no gathering line of its own.
    EXPECT_EQ(first.substr(first.find("data tabulated\r\n") + 16), second);
    std::string log = read_file(path("gfiles/sysop.log"));
    size_t one = log.find("viewed Today's Statistics");
    ASSERT_NE(std::string::npos, one);
    EXPECT_NE(std::string::npos, log.find("viewed Today's Statistics", one + 1)) << "each visit logs";
}

TEST_F(TodayTest, MenuOffersTheScreenWhenSwitchedOn) {
    for (bool on : {false, true}) {
        fresh();
        Board b = plain_board();
        set_switch(b, CFG_LINE_TODAY, on);
        ASSERT_EQ(0, write_board(b, dir_));
        // Y lets the caller into the extra screens, S asks for the statistics and Q leaves. S is
        // pressed with the switch off too, so a hidden entry must also ignore its key.
        harness_keys("YSQ");
        DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
        EXPECT_EQ(0, r.exit_code);
        EXPECT_EQ(on, r.output.find("[S]tatistics for Today\r\n") != std::string::npos);
        EXPECT_EQ(on, r.output.find("Test Board Statistics for 12/22/26") != std::string::npos) << r.output;
    }
}

}  // namespace
