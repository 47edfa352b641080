// The greeting: its bytes, the places today and to date, the time of day,
// the greeting file and the busy-day rule.
#include <set>
#include <string>

#include "stats/greeting.h"
#include "stats_test.h"

namespace {

// Checks the text show_greeting prints from the clock, the caller's handle and level, the counts
// in the status record and the optional greeting file. Tests build a board, load it and read the
// result through greet(); greet_with covers the common case where only the counts differ. Table
// tests call fresh() before each case so that no state carries over. One test runs the whole door
// from disk to check where the greeting falls in a call, and the last checks a call that has
// already ended.
class GreetingTest : public StatsTest {
protected:
    std::string greet() {
        show_greeting();
        // Taking the output empties it, so a second greet() on the same board returns only its own
        // text.
        return harness_take_output();
    }
    // The greeting of a plain board whose STATUS.DAT holds these counts.
    std::string greet_with(uint16_t calls_today, uint32_t caller_number, bool greeting_file = false) {
        Board b = plain_board();
        put_u16(b.status, ST_CALLS_TODAY, calls_today);
        put_u32(b.status, ST_CALLER_NUMBER, caller_number);
        // The file is written either way; with the switch off its line must not appear.
        set_switch(b, CFG_LINE_GREETING, greeting_file);
        b.greeting = std::vector<std::string>{"A line from the file."};
        load(b);
        return greet();
    }
};

TEST_F(GreetingTest, BytesWithAnsiAndTheCallersColours) {
    harness_set_clock(2026, 12, 22, 9, 5, 0);
    load(default_board());
    // The place and its suffix have a colour of their own, and the line's colour is set again
    // after them. Two newlines open the greeting and one more closes it.
    EXPECT_EQ(ANSI_NL ANSI_NL SGR_0A "Good morning, Test User, it's  9:05 am." ANSI_END
              SGR_0E "Welcome to Test Board!" ANSI_END
              SGR_0B "You are the " SGR_0E "6th" SGR_0B " caller today." ANSI_END
              SGR_0A "You are the " SGR_0F "101st" SGR_0A " person to visit to date." ANSI_END ANSI_NL,
              greet());
    EXPECT_FALSE(file_exists(path("gfiles/sysop.log"))) << "the greeting writes no log line";
}

TEST_F(GreetingTest, FirstCallerOfTheDayDaresToEnter) {
    Board b = default_board();
    // No earlier call today makes this caller the first, who gets a line of different wording in
    // place of "caller today".
    put_u16(b.status, ST_CALLS_TODAY, 0);
    load(b);
    std::string out = greet();
    EXPECT_NE(std::string::npos, out.find(SGR_06 "You are the " SGR_09 "1st" SGR_06 " to dare enter today!" ANSI_END));
    EXPECT_EQ(std::string::npos, out.find("caller today"));
}

TEST_F(GreetingTest, PlaceTodayAndBusyDay) {
    // The place is one more than the stored count. The busy line needs more than 50 callers with
    // this one included: a count of 49 gives the 50th and no line, a count of 50 gives the 51st
    // and the line.
    const struct {
        uint16_t calls_today;
        const char* line;
        bool overcome;
    } cases[] = {
        {1, "You are the 2nd caller today.", false},   {2, "You are the 3rd caller today.", false},
        {3, "You are the 4th caller today.", false},   {10, "You are the 11th caller today.", false},
        {11, "You are the 12th caller today.", false}, {12, "You are the 13th caller today.", false},
        {20, "You are the 21st caller today.", false}, {49, "You are the 50th caller today.", false},
        {50, "You are the 51st caller today.", true},  {110, "You are the 111th caller today.", true},
        {111, "You are the 112th caller today.", true}, {112, "You are the 113th caller today.", true},
        {120, "You are the 121st caller today.", true},
    };
    for (const auto& c : cases) {
        fresh();
        std::string out = greet_with(c.calls_today, 100);
        EXPECT_NE(std::string::npos, out.find(std::string("Welcome to Test Board!\r\n") + c.line + "\r\n"))
            << c.calls_today << "\n" << out;
        // Running on into the next line's opening words pins the position: the busy line stands
        // between the place today and the place to date. A caller number of 100 gives the 101st.
        const std::string overcome =
            "The Sysop is overcome... More than 50 adventurers have visited here today!\r\n"
            "You are the 101st person";
        EXPECT_EQ(c.overcome, out.find(c.line + std::string("\r\n") + overcome) != std::string::npos)
            << c.calls_today;
    }
}

TEST_F(GreetingTest, PlaceToDate) {
    // The place takes both commas and suffix, so 999 becomes "1,000th". The last row is the
    // largest number that can still be raised by one in 32 bits.
    const struct {
        uint32_t caller_number;
        const char* line;
    } cases[] = {
        {0, "You are the 1st person to visit to date."},
        {1, "You are the 2nd person to visit to date."},
        {110, "You are the 111th person to visit to date."},
        {111, "You are the 112th person to visit to date."},
        {999, "You are the 1,000th person to visit to date."},
        {1233, "You are the 1,234th person to visit to date."},
        {4294967294u, "You are the 4,294,967,295th person to visit to date."},
    };
    for (const auto& c : cases) {
        fresh();
        std::string out = greet_with(5, c.caller_number);
        // Five calls today give the ordinary "6th caller today." line ahead of this one; the blank
        // line after it closes the greeting.
        EXPECT_NE(std::string::npos, out.find(std::string("caller today.\r\n") + c.line + "\r\n\r\n"))
            << c.caller_number << "\n" << out;
    }
}

// The places as each kind of host counts: a 4.x host counts the call
// after the door, so every caller is one more; WWIV 5 has counted it
// before, except for a caller at level 255, whom it never counts.
TEST_F(GreetingTest, PlacesOfCountedAndUncountedCallersOnBothKindsOfBoard) {
    const LocalTime today{2026, 12, 22, 14, 0, 0, 2, 355};
    // When the host has already counted this call the stored numbers are the places; otherwise one
    // is added. With 2 and 4 stored on WWIV 5, level 254 reads 2nd and 4th, and level 255 reads
    // 3rd and 5th.
    const struct {
        bool wwiv5;
        unsigned level;
        uint16_t calls_today;
        uint32_t caller_number;
        const char* today_line;
        const char* to_date_line;
    } cases[] = {
        {false, 20, 0, 0, "You are the 1st to dare enter today!", "You are the 1st person to visit to date."},
        {false, 20, 4, 99, "You are the 5th caller today.", "You are the 100th person to visit to date."},
        {false, 255, 4, 99, "You are the 5th caller today.", "You are the 100th person to visit to date."},
        {true, 20, 1, 3, "You are the 1st to dare enter today!", "You are the 3rd person to visit to date."},
        {true, 20, 2, 4, "You are the 2nd caller today.", "You are the 4th person to visit to date."},
        {true, 254, 2, 4, "You are the 2nd caller today.", "You are the 4th person to visit to date."},
        // After ALICE and BOB, the sysop: not "2nd", BOB's own place.
        {true, 255, 2, 4, "You are the 3rd caller today.", "You are the 5th person to visit to date."},
        {true, 255, 0, 2, "You are the 1st to dare enter today!", "You are the 3rd person to visit to date."},
        {true, 255, 10, 110, "You are the 11th caller today.", "You are the 111th person to visit to date."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.wwiv5 ? "WWIV 5, level " : "CONFIG.DAT, level ") + std::to_string(c.level) +
                     ", calls today " + std::to_string(c.calls_today));
        fresh();
        Board b = plain_board();
        // User 2 is the caller on these boards, so this level is the one the counting rule looks
        // at.
        user(b, 2).set_u8(USER_SECURITY_LEVEL, c.level);
        put_u16(b.status, ST_CALLS_TODAY, c.calls_today);
        put_u32(b.status, ST_CALLER_NUMBER, c.caller_number);
        if (c.wwiv5) make_wwiv5(b, today);
        load(b);
        // Confirms that loading recognised the kind of host before the lines are judged; without
        // this a wrong place could come from either cause.
        ASSERT_EQ(c.wwiv5, host_config.host_counts_call_first);
        const std::string out = greet();
        // The leading "!" is the end of the welcome line, so nothing may stand between it and the
        // two places.
        EXPECT_NE(std::string::npos, out.find(std::string("!\r\n") + c.today_line + "\r\n" + c.to_date_line + "\r\n"))
            << out;
    }
}

TEST_F(GreetingTest, TimeOfDayLine) {
    // The rows sit on both sides of each change: morning runs to 11:59, afternoon from 12:00 to
    // 16:59, evening from 17:00. Just after midnight it is morning again, shown as hour 12.
    const struct {
        int hour, minute;
        const char* line;
    } cases[] = {
        {0, 10, "Good morning, Test User, it's 12:10 am."},
        {9, 5, "Good morning, Test User, it's  9:05 am."},
        {11, 59, "Good morning, Test User, it's 11:59 am."},
        {12, 0, "Good afternoon, Test User, it's 12:00 pm."},
        {16, 59, "Good afternoon, Test User, it's  4:59 pm."},
        {17, 0, "Good evening, Test User, it's  5:00 pm."},
        {23, 59, "Good evening, Test User, it's 11:59 pm."},
    };
    for (const auto& c : cases) {
        fresh();
        harness_set_clock(2026, 12, 22, c.hour, c.minute, 30);
        std::string out = greet_with(5, 100);
        // Position 0 means that the two newlines and this line open the output, with nothing
        // before them.
        EXPECT_EQ(0u, out.find(std::string("\r\n\r\n") + c.line + "\r\nWelcome")) << out;
    }
}

TEST_F(GreetingTest, HandleTakesNameCase) {
    Board b = plain_board();
    set_drop(b, DROP_HANDLE, "john SMITH");
    harness_set_clock(2026, 12, 22, 20, 0, 0);
    load(b);
    EXPECT_NE(std::string::npos, greet().find("Good evening, John Smith, it's  8:00 pm."));
    // The shared call record holds the cased name too, not just the printed line.
    EXPECT_STREQ("John Smith", call_info.handle);
}

TEST_F(GreetingTest, GreetingFileLineOrTheUnseenForce) {
    // Switch on: a newline, then the file's line, or the unseen force when
    // the file is missing; past 50 callers neither.  Switch off: neither,
    // and no extra newline.
    const std::string unseen = "An unseen force opens the portal with a creek as you approach...";
    // The limit is the one of the busy-day line: a count of 49 still shows the file's line, and 50
    // drops it but keeps the switch's extra newline, hence three newlines before "Good" instead of
    // two.
    const struct {
        bool on;
        bool file;
        uint16_t calls_today;
        std::string start;
    } cases[] = {
        {true, true, 5, "\r\nA line from the file."},
        {true, false, 5, "\r\n" + unseen + "\r\n\r\n\r\nGood "},
        {true, true, 49, "\r\nA line from the file."},
        {true, true, 50, "\r\n\r\n\r\nGood "},
        {true, false, 50, "\r\n\r\n\r\nGood "},
        {false, true, 5, "\r\n\r\nGood "},
        {false, false, 50, "\r\n\r\nGood "},
    };
    for (const auto& c : cases) {
        fresh();
        Board b = plain_board();
        set_switch(b, CFG_LINE_GREETING, c.on);
        put_u16(b.status, ST_CALLS_TODAY, c.calls_today);
        if (c.file) b.greeting = std::vector<std::string>{"A line from the file."};
        load(b);
        std::string out = greet();
        EXPECT_EQ(0u, out.find(c.start)) << c.on << c.file << " " << c.calls_today << "\n" << out;
        // The file's line ends as the text display ends it; then the two newlines.
        if (c.start.find("Good") == std::string::npos) {
            // The search begins past the expected start, so the newlines already matched there
            // cannot satisfy it.
            EXPECT_NE(std::string::npos, out.find("\r\n\r\nGood ", c.start.size())) << out;
        }
        // The busy line follows the count alone, whatever the switch and the file say.
        EXPECT_EQ(c.calls_today >= 50, out.find("is overcome") != std::string::npos);
    }
}

TEST_F(GreetingTest, UnseenForceColours) {
    Board b = default_board();
    set_switch(b, CFG_LINE_GREETING, true);
    load(b);
    // The board has no greeting file, so the unseen force takes its place, with the one word in a
    // brighter colour and the line's colour restored after it.
    EXPECT_EQ(0u, greet().find(ANSI_NL SGR_02 "An " SGR_0A "unseen" SGR_02
                                      " force opens the portal with a creek as you approach..." ANSI_END));
}

TEST_F(GreetingTest, EveryFileLineCanBeShownButNeverTheCount) {
    Board b = plain_board();
    set_switch(b, CFG_LINE_GREETING, true);
    b.greeting = std::vector<std::string>{"First greeting.", "Second greeting.", "Third greeting."};
    load(b);
    std::set<std::string> seen;
    // The board stays loaded and the clock moves on by one second each round, giving the choice of
    // line sixty chances to vary.
    for (int second = 0; second < 60; ++second) {
        harness_set_clock(2026, 12, 22, 14, 0, second);
        std::string out = greet();
        // The switch's newline fills the first two characters, so the shown line runs from offset
        // 2 to the next line end.
        size_t end = out.find_first_of("\r\n", 2);
        ASSERT_NE(std::string::npos, end);
        seen.insert(out.substr(2, end - 2));
    }
    // Comparing whole sets checks both directions: each of the three lines turned up, and no other
    // text, such as a number, ever did.
    EXPECT_EQ((std::set<std::string>{"First greeting.", "Second greeting.", "Third greeting."}), seen);
}

TEST_F(GreetingTest, ComesBetweenTheBannerAndTheLogonBlock) {
    Board b = plain_board();
    // The bulletins bring a pause into the logon block, which marks where that block has begun.
    set_switch(b, CFG_LINE_BULLETINS, true);
    ASSERT_EQ(0, write_board(b, dir_));
    harness_keys("N");
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code);
    const size_t banner = r.output.find("Vaskirel v3.11\r\n");
    const size_t greeting = r.output.find("\r\n\r\nGood afternoon, Test User, it's  2:00 pm.\r\nWelcome to Test Board!");
    const size_t pause = r.output.find("[PAUSE]");
    ASSERT_NE(std::string::npos, banner);
    ASSERT_NE(std::string::npos, greeting) << r.output;
    // A missing text must stop the test here. npos is the largest size_t, so it would pass the
    // order check below, and a search starting from it would find nothing.
    ASSERT_NE(std::string::npos, pause) << r.output;
    EXPECT_LT(banner, greeting);
    EXPECT_LT(greeting, pause);
    EXPECT_EQ(std::string::npos, r.output.find("Welcome to", pause)) << "once per call";
}

TEST_F(GreetingTest, EndedCallShowsNothing) {
    Board b = plain_board();
    set_switch(b, CFG_LINE_GREETING, true);
    load(b);
    // Set after loading, with the greeting switch on, so even the extra newline that would open
    // the output must be held back.
    call_ended = true;
    EXPECT_EQ("", greet());
}

}  // namespace
