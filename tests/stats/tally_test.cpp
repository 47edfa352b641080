// The pass over USER.LST: which records count, the ages and genders, the
// top-ten tables and who takes part in them, the labels and the birthday
// columns.
#include <cstdio>
#include <string>
#include <vector>

#include "control/main_menu.h"
#include "stats/tally.h"
#include "stats_test.h"

namespace {

class TallyTest : public StatsTest {
protected:
    // A plain board whose USER.LST holds only record 0; add users with add().
    static Board empty_board() {
        Board b = plain_board();
        b.users.resize(1);
        recount_users(b);
        return b;
    }
    static UserRec& add(Board& b, uint16_t n, const std::string& handle, unsigned sl = 20) {
        return set_user(b, n, handle, sl);
    }
    // Loads the board (the caller is user 2, whatever USER.LST holds) and
    // makes the pass; returns what it wrote.
    std::string tally(const Board& b) {
        load(b);
        tabulate_users();
        return harness_take_output();
    }
    static std::string name(int category, int place) { return user_tally.top_names[category][place].text; }
    static float value(int category, int place) { return user_tally.top_values[category][place]; }
    static std::vector<std::string> column(const BirthdayColumn& c) {
        std::vector<std::string> v;
        for (int i = 0; i < c.found && i < BIRTHDAY_ROWS; ++i) v.push_back(c.label[i].text);
        return v;
    }
};

TEST_F(TallyTest, ProgressAndDoneStandOnOneLine) {
    Board b = default_board();
    load(b);
    tabulate_users();
    EXPECT_EQ(SGR_06 "Gathering/Tabulating data...please standby..." SGR_0E "data tabulated" ANSI_END,
              harness_take_output());
    EXPECT_TRUE(user_tally.tabulated);
}

TEST_F(TallyTest, MissingUserListEndsTheProgramOnTheSameLine) {
    // USER.LST gone since the call began: the pass returns it as missing,
    // and each screen of the menu that needs the pass ends the program.
    const struct {
        char key;
        int line;
    } screens[] = {{'S', CFG_LINE_TODAY}, {'T', CFG_LINE_TOP_TEN}, {'U', CFG_LINE_BIRTHDAYS}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.key);
        fresh();
        Board b = plain_board();
        set_switch(b, screen.line, true);
        load(b);
        ASSERT_EQ(0, std::remove(path("data/USER.LST").c_str()));
        const LoadResult r = tabulate_users();
        EXPECT_EQ(LOAD_MISSING, r.status);
        EXPECT_STREQ("data/USER.LST", r.path);
        EXPECT_FALSE(user_tally.tabulated);
        EXPECT_EQ("Gathering/Tabulating data...please standby...", harness_take_output());

        harness_keys(std::string(1, screen.key));
        EXPECT_EQ(0, exit_code_of([] { main_menu(); }));
        const std::string out = harness_take_output();
        const std::string end = "\r\nGathering/Tabulating data...please standby...data/USER.LST not found.\r\n";
        ASSERT_GE(out.size(), end.size()) << out;
        EXPECT_EQ(end, out.substr(out.size() - end.size())) << out;
    }
}

TEST_F(TallyTest, NothingCountedKeepsTheStartValues) {
    // Only record 0, with a user count of 0 and of 5; and users present but
    // a user count of 0, so that no record after record 0 is read.
    Board only_zero = empty_board();
    Board only_zero_counted = empty_board();
    put_u16(only_zero_counted.status, ST_USER_COUNT, 5);
    Board none_counted = default_board();
    put_u16(none_counted.status, ST_USER_COUNT, 0);
    for (const Board& b : {only_zero, only_zero_counted, none_counted}) {
        fresh();
        tally(b);
        EXPECT_EQ(0, user_tally.male_count);
        EXPECT_EQ(255, user_tally.lowest_age);
        EXPECT_EQ(0, user_tally.highest_age);
        EXPECT_EQ(0, user_tally.age_sum);
        for (int c = 0; c < TOP_CATEGORIES; ++c)
            for (int p = 0; p < TOP_PLACES; ++p) {
                EXPECT_EQ(">NOBODY<", name(c, p));
                EXPECT_EQ(0.0f, value(c, p));
            }
        EXPECT_EQ(0, user_tally.birthdays_today.found + user_tally.birthdays_yesterday.found +
                         user_tally.birthdays_tomorrow.found);
    }
}

TEST_F(TallyTest, DeletedRecordsDoNotCountTowardTheUserCount) {
    // User count 3, records 1 to 5 with record 2 deleted: 1, 3 and 4 count;
    // 5 is never reached.
    Board b = empty_board();
    for (uint16_t n = 1; n <= 5; ++n) add(b, n, "USER " + std::to_string(n)).set_u8(USER_AGE, 20 + n).set_u8(USER_GENDER, 'M');
    user(b, 2).set_u8(USER_INACTIVE_FLAGS, 1);
    user(b, 1).set_u8(USER_SECURITY_LEVEL, 30);
    put_u16(b.status, ST_USER_COUNT, 3);
    tally(b);
    EXPECT_EQ(3, user_tally.male_count);
    EXPECT_EQ(21 + 23 + 24, user_tally.age_sum);
    EXPECT_EQ(21, user_tally.lowest_age);
    EXPECT_EQ(24, user_tally.highest_age);
    // Logons are 0: nobody enters the tables, whatever the count.
    EXPECT_EQ(">NOBODY<", name(2, 0));
}

TEST_F(TallyTest, InactiveFlagsOtherThanBitZeroStillCount) {
    Board b = empty_board();
    add(b, 1, "ONE", 30).set_u8(USER_INACTIVE_FLAGS, 0xFE).set_u8(USER_GENDER, 'M');
    add(b, 2, "TWO", 30).set_u8(USER_INACTIVE_FLAGS, 0x03).set_u8(USER_GENDER, 'M');
    put_u16(b.status, ST_USER_COUNT, 2);
    tally(b);
    EXPECT_EQ(1, user_tally.male_count);
}

TEST_F(TallyTest, AgesAndGenders) {
    const struct {
        std::vector<unsigned> ages;
        unsigned lowest, highest, sum;
    } cases[] = {
        {{30, 20}, 20, 30, 50},
        {{20, 30}, 20, 30, 50},
        {{42}, 42, 42, 42},
        {{0, 255, 255}, 0, 255, 510},
    };
    for (const auto& c : cases) {
        fresh();
        Board b = empty_board();
        for (size_t i = 0; i < c.ages.size(); ++i) add(b, static_cast<uint16_t>(i + 1), "U").set_u8(USER_AGE, c.ages[i]);
        tally(b);
        EXPECT_EQ(c.lowest, user_tally.lowest_age);
        EXPECT_EQ(c.highest, user_tally.highest_age);
        EXPECT_EQ(static_cast<int32_t>(c.sum), user_tally.age_sum);
    }

    // Only the letter M counts as male.
    fresh();
    Board b = empty_board();
    const unsigned genders[] = {'M', 0, 'm', 'F', 'X', 'M', 0xFF};
    for (uint16_t n = 1; n <= 7; ++n) add(b, n, "U").set_u8(USER_GENDER, genders[n - 1]);
    tally(b);
    EXPECT_EQ(2, user_tally.male_count);
}

TEST_F(TallyTest, AgeFromTheBirthDateWhenTheAgeByteIsZero) {
    // The clock stands at 2026-12-22.  Birth years count from 1900.
    const struct {
        unsigned age_byte, month, day, year;
        unsigned age;
    } cases[] = {
        {0, 5, 10, 80, 46},     // 1980
        {0, 12, 22, 100, 26},   // 2000, birthday today
        {0, 12, 23, 100, 25},   // 2000, birthday tomorrow
        {0, 1, 1, 126, 0},      // born this year
        {0, 6, 1, 127, 0},      // a birth year to come counts as 0
        {0, 0, 0, 80, 0},       // no birth date
        {0, 13, 1, 80, 0},      // no such month
        {0, 2, 0, 80, 0},       // no such day
        {33, 5, 10, 80, 33},    // the age byte wins when set
        {0, 1, 1, 0, 126},      // 1900
    };
    for (const auto& c : cases) {
        fresh();
        Board b = empty_board();
        add(b, 1, "U").set_u8(USER_AGE, c.age_byte).set_u8(USER_BIRTH_MONTH, c.month).set_u8(USER_BIRTH_DAY, c.day)
            .set_u8(USER_BIRTH_YEAR, c.year);
        tally(b);
        EXPECT_EQ(static_cast<int32_t>(c.age), user_tally.age_sum)
            << c.age_byte << " " << c.month << "/" << c.day << "/" << c.year;
    }
}

TEST_F(TallyTest, WhoTakesPartInTheTopTen) {
    // Record 1 (the sysop's account) and record 7, with their SLs and the
    // two KESP.CFG switches.
    const struct {
        uint16_t record;
        unsigned sl;
        bool show_sysop, show_sl255;
        bool takes_part;
    } cases[] = {
        {1, 255, false, false, false}, {1, 255, true, false, true},  {1, 255, false, true, false},
        {1, 100, false, false, true},  {7, 255, false, false, false}, {7, 255, false, true, true},
        {7, 255, true, false, false},  {7, 254, false, false, true},
    };
    for (const auto& c : cases) {
        fresh();
        Board b = empty_board();
        for (uint16_t n = 1; n <= 7; ++n) add(b, n, "USER " + std::to_string(n), 20);
        add(b, c.record, "THE ONE", c.sl).set_u16(USER_POSTS, 50).set_u8(USER_AGE, 40).set_u8(USER_GENDER, 'M');
        set_switch(b, CFG_LINE_SHOW_SYSOP, c.show_sysop);
        set_switch(b, CFG_LINE_SHOW_SL255, c.show_sl255);
        tally(b);
        EXPECT_EQ(c.takes_part, name(0, 0) == "The One #" + std::to_string(c.record))
            << c.record << " SL " << c.sl << " " << c.show_sysop << c.show_sl255;
        // Left out of the tables, still counted.
        EXPECT_EQ(1, user_tally.male_count);
        EXPECT_EQ(40, user_tally.highest_age);
    }
}

TEST_F(TallyTest, PlacesHoldTheHighestValuesAndTiesKeepRecordOrder) {
    Board b = empty_board();
    const unsigned posts[] = {5, 9, 5, 0, 12, 3, 8, 7, 6, 4, 2, 1, 9};
    for (uint16_t n = 1; n <= 13; ++n) add(b, n, "P" + std::to_string(n)).set_u16(USER_POSTS, posts[n - 1]);
    tally(b);
    const char* names[] = {"P5 #5", "P2 #2", "P13 #13", "P7 #7", "P8 #8", "P9 #9", "P1 #1", "P3 #3", "P10 #10", "P6 #6"};
    const float values[] = {12, 9, 9, 8, 7, 6, 5, 5, 4, 3};
    for (int p = 0; p < TOP_PLACES; ++p) {
        EXPECT_EQ(names[p], name(0, p)) << "place " << p + 1;
        EXPECT_EQ(values[p], value(0, p)) << "place " << p + 1;
    }
    // Few users: the rest of the places stay empty, and a value of 0 never enters.
    fresh();
    Board few = empty_board();
    add(few, 1, "A").set_u16(USER_POSTS, 2);
    add(few, 2, "B");
    add(few, 3, "C").set_u16(USER_POSTS, 2);
    tally(few);
    EXPECT_EQ("A #1", name(0, 0));
    EXPECT_EQ("C #3", name(0, 1));
    EXPECT_EQ(">NOBODY<", name(0, 2));
    EXPECT_EQ(0.0f, value(0, 2));
}

TEST_F(TallyTest, ValueOfEachCategory) {
    Board b = empty_board();
    add(b, 1, "U")
        .set_u16(USER_POSTS, 7)
        .set_u16(USER_EMAIL_SENT, 65535)
        .set_u16(USER_FEEDBACK_SENT, 65535)
        .set_u16(USER_NET_EMAIL, 65535)
        .set_u16(USER_LOGONS, 3)
        .set_float(USER_TIME_ONLINE, 90.0f)
        .set_u16(USER_UPLOADS, 4)
        .set_u32(USER_KB_UPLOADED, 16777217u)  // above 2^24: float precision
        .set_u16(USER_DOWNLOADS, 6)
        .set_u32(USER_KB_DOWNLOADED, 4294967295u);
    tally(b);
    const float expected[TOP_CATEGORIES] = {7, 196605, 3, 1.5f, 4, 16777216.0f, 6, 4294967296.0f};
    for (int c = 0; c < TOP_CATEGORIES; ++c) {
        EXPECT_EQ(expected[c], value(c, 0)) << "category " << c;
        EXPECT_EQ("U #1", name(c, 0)) << "category " << c;
    }
    // Negative or not-a-number times never enter.
    fresh();
    Board odd = empty_board();
    add(odd, 1, "NEG").set_float(USER_TIME_ONLINE, -600.0f);
    add(odd, 2, "NAN").set_bytes(USER_TIME_ONLINE, std::string("\x00\x00\xc0\x7f", 4));
    tally(odd);
    EXPECT_EQ(">NOBODY<", name(3, 0));
}

TEST_F(TallyTest, LabelsAreTheHandleInNameCaseAndTheRecordNumber) {
    Board b = empty_board();
    for (uint16_t n = 1; n <= 17; ++n) add(b, n, "X");
    add(b, 17, "JOE SMITH").set_u16(USER_LOGONS, 9);
    // A handle that fills its field with no terminator ends at the field's
    // end: the real name after it is not part of it.
    add(b, 16, "").set_bytes(USER_HANDLE.offset, std::string(31, 'Q')).set_text(USER_REAL_NAME, "REAL NAME")
        .set_u16(USER_LOGONS, 8);
    tally(b);
    EXPECT_EQ("Joe Smith #17", name(2, 0));
    EXPECT_EQ("Q" + std::string(30, 'q') + " #16", name(2, 1));

    // user_label itself puts the record's handle in name case.
    UserRecord r{};
    std::snprintf(reinterpret_cast<char*>(r.raw), 31, "%s", "JOHN DOE");
    EXPECT_STREQ("John Doe #12", user_label(r, 12).text);
    EXPECT_STREQ("John Doe", reinterpret_cast<const char*>(r.raw));
}

TEST_F(TallyTest, BirthdaysAreTheRealCalendarDays) {
    const struct {
        int year, month, day;  // today
        unsigned birth_month, birth_day;
        const char* column;  // "yesterday", "today", "tomorrow" or ""
    } cases[] = {
        {2026, 12, 22, 12, 22, "today"},
        {2026, 12, 22, 12, 21, "yesterday"},
        {2026, 12, 22, 12, 23, "tomorrow"},
        {2026, 12, 22, 12, 24, ""},
        {2026, 12, 22, 11, 22, ""},
        {2026, 3, 1, 2, 28, "yesterday"},   // the last day of the month before
        {2026, 3, 1, 3, 2, "tomorrow"},
        {2026, 3, 1, 2, 29, ""},            // 29 February in a common year: no day
        {2026, 2, 28, 2, 29, ""},
        {2026, 2, 28, 3, 1, "tomorrow"},
        {2028, 2, 28, 2, 29, "tomorrow"},   // a leap year
        {2028, 3, 1, 2, 29, "yesterday"},
        {2028, 2, 29, 2, 29, "today"},
        {2026, 12, 31, 1, 1, "tomorrow"},   // across the year's end
        {2027, 1, 1, 12, 31, "yesterday"},
        {2026, 4, 30, 5, 1, "tomorrow"},
        {2026, 5, 1, 4, 30, "yesterday"},
        {2026, 5, 1, 4, 31, ""},            // no such day
        {2026, 12, 22, 0, 0, ""},
    };
    for (const auto& c : cases) {
        fresh();
        harness_set_clock(c.year, c.month, c.day, 14, 0, 0);
        Board b = empty_board();
        add(b, 1, "OTHER").set_u8(USER_BIRTH_MONTH, 7).set_u8(USER_BIRTH_DAY, 7);
        add(b, 2, "BIRTHDAY GIRL").set_u8(USER_BIRTH_MONTH, c.birth_month).set_u8(USER_BIRTH_DAY, c.birth_day);
        tally(b);
        const std::vector<std::string> hit{"Birthday Girl #2"}, none;
        const std::string col = c.column;
        std::string label = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) +
                            " born " + std::to_string(c.birth_month) + "/" + std::to_string(c.birth_day);
        EXPECT_EQ(col == "yesterday" ? hit : none, column(user_tally.birthdays_yesterday)) << label;
        EXPECT_EQ(col == "today" ? hit : none, column(user_tally.birthdays_today)) << label;
        EXPECT_EQ(col == "tomorrow" ? hit : none, column(user_tally.birthdays_tomorrow)) << label;
    }
}

TEST_F(TallyTest, FullBirthdayColumnKeepsTheFirstInOrderAndCountsAll) {
    Board b = empty_board();
    for (uint16_t n = 1; n <= 30; ++n)
        add(b, n, "B" + std::to_string(n)).set_u8(USER_BIRTH_MONTH, 12).set_u8(USER_BIRTH_DAY, 22);
    tally(b);
    EXPECT_EQ(30, user_tally.birthdays_today.found);
    std::vector<std::string> first;
    for (int n = 1; n <= BIRTHDAY_ROWS; ++n) first.push_back("B" + std::to_string(n) + " #" + std::to_string(n));
    EXPECT_EQ(first, column(user_tally.birthdays_today));
}

TEST_F(TallyTest, CutRecordAtTheEndIsNoRecord) {
    Board b = empty_board();
    add(b, 1, "WHOLE").set_u8(USER_GENDER, 'M');
    add(b, 2, "CUT").set_u8(USER_GENDER, 'M');
    put_u16(b.status, ST_USER_COUNT, 2);
    load(b);
    std::string bytes = read_file(path("data/USER.LST"));
    write_file(path("data/USER.LST"), bytes.substr(0, 2 * 1024 + 700));
    tabulate_users();
    EXPECT_EQ(1, user_tally.male_count);
}

// The pass looks for a hang-up once a piece of the file (128 records), not
// once a record, and a caller gone while a piece is read ends it there.
int hang_up_asks;
bool gone_in_a_read;
bool counted_caller_gone() {
    ++hang_up_asks;
    return gone_in_a_read;
}
long (*real_file_read)(int, void*, size_t);
long read_then_hang_up(int h, void* buf, size_t n) {
    gone_in_a_read = true;
    return real_file_read(h, buf, n);
}

TEST_F(TallyTest, AHangUpIsLookedForOncePerPiece) {
    // Users, whether the caller goes in the first read, the users counted,
    // and the asks: the same output asks as often whatever the list.
    const struct {
        uint16_t users;
        bool hang_up;
        unsigned counted;
    } cases[] = {{300, false, 300}, {3000, false, 3000}, {3000, true, 127}};
    int asks[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        fresh();
        Board b = empty_board();
        for (uint16_t u = 1; u <= c.users; ++u) add(b, u, "U").set_u8(USER_GENDER, 'M');
        load(b);
        hang_up_asks = 0;
        gone_in_a_read = false;
        platform.caller_gone = counted_caller_gone;
        real_file_read = platform.file_read;
        if (c.hang_up) platform.file_read = read_then_hang_up;
        EXPECT_TRUE(load_ok(tabulate_users()));
        EXPECT_EQ(c.counted, user_tally.male_count);  // record 0 is no user
        asks[i] = hang_up_asks;
    }
    // 3,001 records are 24 pieces, 301 are 3.
    EXPECT_EQ(21, asks[1] - asks[0]);
}

TEST_F(TallyTest, FailingReadsEndThePassWithWhatItHas) {
    // The n-th file operation of the pass and every later one fail: an
    // open that fails is a missing file; a read that fails is the file's end.
    unsigned counted = 0;
    for (int n = 0; n < 8; ++n) {
        fresh();
        Board b = empty_board();
        for (uint16_t u = 1; u <= 300; ++u) add(b, u, "U").set_u8(USER_GENDER, 'M');
        load(b);
        harness_fail_files_after(n);
        const LoadResult r = tabulate_users();
        harness_fail_files_after(-1);
        std::string out = harness_take_output();
        if (!load_ok(r)) {
            EXPECT_STREQ("data/USER.LST", r.path) << n;
            EXPECT_FALSE(user_tally.tabulated) << n;
        } else {
            EXPECT_TRUE(user_tally.tabulated) << n;
            EXPECT_LE(user_tally.male_count, 300) << n;
            EXPECT_GE(user_tally.male_count, counted) << n << ": a later failure never counts fewer";
            counted = user_tally.male_count;
            EXPECT_NE(std::string::npos, out.find("data tabulated\r\n")) << n;
        }
    }
    EXPECT_EQ(300u, counted) << "with enough operations left the whole file is read";
}

}  // namespace
