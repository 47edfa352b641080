// Your statistics: the 21 rows of the caller's record, their colours, the
// times, gender, city and birthday rules, fields bounded by the host's
// field sizes, the ages of boards that leave the age byte 0, a record past
// the end of USER.LST and the menu entry.
#include <cmath>
#include <string>

#include "stats/your_stats.h"
#include "stats_test.h"

namespace {

// Each test but the last changes the caller's record, shows the screen through shown() and looks
// for rows in the text. A row holds a left cell padded to 24 characters and an unpadded right one,
// so left cells are checked together with the label that follows them, which also proves their
// width.
class YourStatsTest : public StatsTest {
protected:
    static Board board() {
        Board b = plain_board();
        set_switch(b, CFG_LINE_YOUR_STATS, true);
        return b;
    }
    // The caller's (user 2's) record on the default board.
    static UserRec& caller(Board& b) { return user(b, 2); }
    // Shows the screen for the board and returns what it wrote.
    std::string shown(const Board& b) {
        // The screen reads the caller's record from the loaded board, so changes to the record
        // have to be made before this.
        load(b);
        show_your_statistics();
        return harness_take_output();
    }
    // The right-hand field of the row that holds label.
    static std::string value_after(const std::string& out, const std::string& label) {
        size_t at = out.find(label);
        // The marker keeps a missing row apart from an empty field, which
        // RecordPastTheEndOfTheUserList expects for First Online.
        if (at == std::string::npos) return "<no " + label + ">";
        at += label.size();
        // Reads up to the end of the line, so it suits right-hand fields only; for a left label it
        // would return the rest of the row as well.
        return out.substr(at, out.find("\r\n", at) - at);
    }
};

// Longer text is returned uncut, so a test that expects a cut cell has to pass the shortened text.
std::string pad(const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }

TEST_F(YourStatsTest, AllRowsOfAFilledRecord) {
    Board b = board();
    // The values are chosen to differ where they can, so that a field shown in the wrong row is
    // noticed. Text and numbers cover every width the record uses, from single bytes to 32-bit
    // counts and floats.
    caller(b)
        .set_u16(USER_POSTS, 120).set_u16(USER_NET_POSTS, 4).set_text(USER_CALLSIGN, "N0CALL")
        .set_u16(USER_EMAIL_SENT, 30).set_text(USER_VOICE_PHONE, "555-010-1234").set_u16(USER_FEEDBACK_SENT, 5)
        .set_text(USER_DATA_PHONE, "555-020-1234").set_u16(USER_NET_EMAIL, 10)
        .set_text(USER_STREET, "12 Main Street").set_text(USER_CITY, "Springfield").set_text(USER_STATE, "IL")
        .set_u16(USER_DELETED_POSTS, 2).set_text(USER_COUNTRY, "USA").set_text(USER_ZIP_CODE, "62704")
        .set_u32(USER_MESSAGES_READ, 4000000000u).set_u16(USER_UPLOADS, 7)
        .set_u8(USER_BIRTH_MONTH, 3).set_u8(USER_BIRTH_DAY, 7).set_u8(USER_BIRTH_YEAR, 65)
        .set_u32(USER_KB_UPLOADED, 123456).set_u16(USER_DOWNLOADS, 9).set_u32(USER_KB_DOWNLOADED, 654321)
        .set_u32(USER_FILE_POINTS, 15).set_u8(USER_ILLEGAL_TRIES, 1).set_u8(USER_MAIL_WAITING, 3)
        .set_u8(USER_TIMES_ON_TODAY, 2).set_float(USER_TIME_ON_TODAY, 3725.9f).set_u16(USER_CHAINS_RUN, 6)
        .set_float(USER_EXTRA_TIME, 12.6f).set_u16(USER_GFILES_READ, 8).set_u16(USER_FEEDBACK_TODAY, 1)
        .set_u16(USER_TIME_IN_BANK, 11).set_u16(USER_POSTS_TODAY, 2).set_float(USER_TIME_ONLINE, 90061.0f)
        .set_u16(USER_EMAIL_TODAY, 3).set_float(USER_GOLD, 99.7f);
    // Without ANSI the screen is cleared by a form feed. Total Mail is 30 + 5 + 10 = 45. Extratime
    // and Gold are rounded, 12.6 to 13 and 99.7 to 100, while the time spent today drops its
    // fraction: 3725.9 seconds is 01:02:05. Country and postal code share one cell, 3 + 1 + 20
    // characters.
    const std::string expected = "\f" + crlf({
        "Your Handle   : " + pad("TEST USER", 24) + "Posts           : 120",
        "Real Name     : " + pad("Test User", 24) + "Network Posts   : 4",
        "Callsign      : " + pad("N0CALL", 24) + "EMail Sent      : 30",
        "Voice Phone   : " + pad("555-010-1234", 24) + "Feedback Sent   : 5",
        "Data Phone    : " + pad("555-020-1234", 24) + "Network EMail   : 10",
        "Street Address: " + pad("12 Main Street", 24) + "Total Mail      : 45",
        "City, State   : " + pad("Springfield, IL", 24) + "Deleted Posts   : 2",
        "Country/Zip+4 : USA " + pad("62704", 20) + "Messages read   : 4000000000",
        "Gender        : " + pad("Male", 24) + "Files Uploaded  : 7",
        "Birthday      : 03/07/65" + std::string(16, ' ') + "Kilobytes U/Led : 123456",
        "Age           : " + pad("30", 24) + "Files Downloaded: 9",
        "SecLev        : " + pad("20", 24) + "Kilobytes D/Led : 654321",
        "D/L SecLev    : " + pad("20", 24) + "Filepoints      : 15",
        "Illegal Tries : " + pad("1", 24) + "Last Online     : 12/21/26",
        "Mail Waiting  : " + pad("3", 24) + "First Online    : 01/15/26",
        "Times on Today: " + pad("2", 24) + "Total Logons    : 20",
        "Spent on Today: " + pad("01:02:05", 24) + "Chains Run      : 6",
        "Extratime     : " + pad("13", 24) + "GFiles read     : 8",
        "Feedback Today: " + pad("1", 24) + "Time in Bank    : 11",
        "Posts Today   : " + pad("2", 24) + "Time Online     : 1 day  01:01:01",
        "Email Today   : " + pad("3", 24) + "Gold            : 100",
    });
    EXPECT_EQ(expected, shown(b));
}

TEST_F(YourStatsTest, ColoursOfARow) {
    Board b = board();
    set_drop(b, DROP_ANSI, "1");
    caller(b).set_u16(USER_POSTS, 120);
    std::string out = shown(b);
    // With ANSI on, the escape sequences for clear and home take the place of the form feed.
    EXPECT_EQ(0u, out.find("\x1b[2J\x1b[H"));
    // Label, colon and value each have a colour. The padding belongs to the value of the left
    // cell, and the colour is reset only at the end of the row.
    EXPECT_NE(std::string::npos, out.find(SGR_06 "Your Handle   " SGR_0F ":" SGR_0E " " + pad("TEST USER", 24) +
                                          SGR_06 "Posts           " SGR_0F ":" SGR_0E " 120" ANSI_END))
        << out;
}

TEST_F(YourStatsTest, CountsAreUnsignedAndTotalMailIsTheFullSum) {
    Board b = board();
    // The largest values the fields can hold. The mail total is 3 * 65535 = 196605; kept in 16
    // bits it would wrap to 65533, and signed counts would show as negative.
    caller(b).set_u16(USER_POSTS, 65535).set_u16(USER_EMAIL_SENT, 65535).set_u16(USER_FEEDBACK_SENT, 65535)
        .set_u16(USER_NET_EMAIL, 65535).set_u8(USER_SECURITY_LEVEL, 255).set_u32(USER_FILE_POINTS, 4294967295u);
    std::string out = shown(b);
    EXPECT_EQ("65535", value_after(out, "Posts           : "));
    EXPECT_EQ("196605", value_after(out, "Total Mail      : "));
    EXPECT_EQ("4294967295", value_after(out, "Filepoints      : "));
    EXPECT_NE(std::string::npos, out.find("SecLev        : " + pad("255", 24)));
}

TEST_F(YourStatsTest, TimesOnline) {
    struct Case {
        float seconds;
        std::string shown;
    };
    // Seconds are split into days, hours, minutes and seconds after the fraction is dropped, so
    // 0.5 counts as 0 and gives NEVER. The third case leaves 27200 seconds after two days: 7
    // hours, 33 minutes, 20 seconds. The largest span is 2147483647 seconds, which is 24855 days
    // and 11647 seconds.
    const Case cases[] = {
        {3725.9f, "01:02:05"},           // the fraction is dropped
        {90061.0f, "1 day  01:01:01"},   // one day: a space instead of an s
        {2 * 86400.0f + 27200.0f, "2 days 07:33:20"},
        {0.0f, " - NEVER - "},
        {0.5f, " - NEVER - "},
        {-20.0f, " - NEVER - "},
        {3.0e9f, "24855 days 03:14:07"},  // beyond 32 bits: held at the largest span
        {NAN, " - NEVER - "},             // a damaged record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        fresh();
        Board b = board();
        // The same value goes into both time fields because the two rows must follow the same
        // rules.
        caller(b).set_float(USER_TIME_ONLINE, c.seconds).set_float(USER_TIME_ON_TODAY, c.seconds);
        std::string out = shown(b);
        EXPECT_EQ(c.shown, value_after(out, "Time Online     : "));
        // The longest time here has 19 characters, so it fits the cell and the next label must
        // start right after the padding.
        EXPECT_NE(std::string::npos, out.find("Spent on Today: " + pad(c.shown, 24).substr(0, 24) + "Chains Run"));
    }
}

TEST_F(YourStatsTest, GenderAndCityRules) {
    struct Case {
        unsigned gender;
        std::string city, state, gender_shown, city_shown;
    };
    // Exactly 20 characters, so that with ", IL" the cell is filled to its 24.
    const std::string city20 = "Twentycharactercity!";
    // Only a capital M counts as male; a small m and a zero byte both show Female. City and state
    // are joined before the cut, so a city of 22 characters leaves room for the comma and space
    // but not for the state. The separator stays even when both parts are empty.
    const Case cases[] = {
        {'M', city20, "IL", "Male", city20 + ", IL"},  // 24 characters, shown whole
        {'F', city20 + "XY", "IL", "Female", city20 + "XY, "},  // cut at 24
        {'m', "", "", "Female", ", "},
        {0, "Springfield", "", "Female", "Springfield, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.city_shown);
        fresh();
        Board b = board();
        caller(b).set_u8(USER_GENDER, c.gender).set_text(USER_CITY, c.city).set_text(USER_STATE, c.state);
        std::string out = shown(b);
        EXPECT_NE(std::string::npos, out.find("Gender        : " + pad(c.gender_shown, 24) + "Files Uploaded"));
        EXPECT_NE(std::string::npos, out.find("City, State   : " + pad(c.city_shown, 24) + "Deleted Posts"));
    }
}

TEST_F(YourStatsTest, FieldsEndAtTheHostsFieldSizes) {
    // Every text filled to its last byte with no terminator, and the
    // password right after the postal code.
    Board b = board();
    // A reader that looks for a terminator would run from one field into the next. Each text must
    // therefore stop at its own width: three characters for the country, where the X is a fourth
    // byte, and eleven for the postal code.
    caller(b)
        .set_bytes(USER_HANDLE.offset, std::string(31, 'H'))
        .set_bytes(USER_COUNTRY.offset, "USAX")
        .set_bytes(USER_ZIP_CODE.offset, "12345-67890")
        .set_bytes(BOARD_USER_PASSWORD.offset, "SECRET")
        .set_bytes(USER_LAST_ON_DATE.offset, "12/21/26Z")
        .set_bytes(USER_FIRST_ON_DATE.offset, "01/15/26Y")
        .set_bytes(USER_FIRST_ON_DATE.offset + USER_FIRST_ON_DATE.width, "JUNK");
    std::string out = shown(b);
    // The field after the postal code must not reach the screen, whatever the postal code holds.
    EXPECT_EQ(std::string::npos, out.find("SECRET")) << out;
    EXPECT_EQ(std::string::npos, out.find("JUNK")) << out;
    // The handle has 31 characters in the record, but its cell shows 24.
    EXPECT_NE(std::string::npos, out.find("Your Handle   : " + std::string(24, 'H') + "Posts"));
    EXPECT_NE(std::string::npos, out.find("Country/Zip+4 : USA " + pad("12345-67890", 20) + "Messages read"));
    // All nine bytes of the date field are shown, the Z included, and nothing after them.
    EXPECT_EQ("12/21/26Z", value_after(out, "Last Online     : "));
    EXPECT_EQ("01/15/26Y", value_after(out, "First Online    : "));
}

TEST_F(YourStatsTest, AgeFromTheBirthDateWhenTheAgeByteIsZero) {
    // Today is 22 December 2026.  Birth years count from 1900.
    struct Case {
        unsigned age_byte, month, day, year;
        std::string age, birthday;
    };
    // A nonzero age byte wins, even where the birth date would give 61. Otherwise the age is
    // counted to today: a birthday today already adds the year, one tomorrow doesn't. Year byte
    // 100 means 2000, so the two cases give 26 and 25. An empty birth date must give 0 and not an
    // age counted from 1900.
    const Case cases[] = {
        {30, 3, 7, 65, "30", "03/07/65"},   // the age byte as stored
        {0, 3, 7, 65, "61", "03/07/65"},
        {0, 3, 7, 105, "21", "03/07/05"},   // born 2005: the year's last two digits
        {0, 12, 22, 100, "26", "12/22/00"},  // birthday today
        {0, 12, 23, 100, "25", "12/23/00"},  // birthday tomorrow
        {0, 0, 0, 0, "0", "00/00/00"},       // no birth date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birthday + " age byte " + std::to_string(c.age_byte));
        fresh();
        Board b = board();
        caller(b).set_u8(USER_AGE, c.age_byte).set_u8(USER_BIRTH_MONTH, c.month).set_u8(USER_BIRTH_DAY, c.day)
            .set_u8(USER_BIRTH_YEAR, c.year);
        std::string out = shown(b);
        // The date takes 8 characters, so 16 spaces fill the cell.
        EXPECT_NE(std::string::npos, out.find("Birthday      : " + c.birthday + std::string(16, ' ') + "Kilobytes"));
        EXPECT_NE(std::string::npos, out.find("Age           : " + pad(c.age, 24) + "Files Downloaded"));
    }
}

TEST_F(YourStatsTest, RecordPastTheEndOfTheUserList) {
    Board b = board();
    // The caller's number comes from the drop file and can point past the list. The screen then
    // shows an empty record, with each row following its usual rule for zeros and empty text.
    set_drop(b, DROP_USER_NUMBER, "9");  // USER.LST holds records 0 to 3
    std::string out = shown(b);
    EXPECT_NE(std::string::npos, out.find("Your Handle   : " + std::string(24, ' ') + "Posts           : 0\r\n"));
    EXPECT_NE(std::string::npos, out.find("City, State   : " + pad(", ", 24) + "Deleted Posts   : 0\r\n"));
    // Five spaces follow the colon: the usual one, three for the empty country and one before the
    // postal code.
    EXPECT_NE(std::string::npos, out.find("Country/Zip+4 :     " + std::string(20, ' ') + "Messages read   : 0\r\n"));
    EXPECT_NE(std::string::npos, out.find("Gender        : " + pad("Female", 24)));
    EXPECT_NE(std::string::npos, out.find("Birthday      : 00/00/00"));
    EXPECT_NE(std::string::npos, out.find("Spent on Today: " + pad(" - NEVER - ", 24)));
    EXPECT_EQ(" - NEVER - ", value_after(out, "Time Online     : "));
    EXPECT_EQ("", value_after(out, "First Online    : "));
    EXPECT_EQ("0", value_after(out, "Gold            : "));
}

TEST_F(YourStatsTest, MenuEntryWritesNoLogEntry) {
    Board b = board();
    ASSERT_EQ(0, write_board(b, dir_));
    // The first Y opens the extra screens, the second chooses this entry, and Q quits.
    harness_keys("YYQ");
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("[Y]our Statistics\r\n")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("\fYour Handle   : TEST USER"));
    // The screen needs only the caller's own record, so it must not start the pass over the user
    // list.
    EXPECT_EQ(std::string::npos, r.output.find("Gathering/Tabulating"));
    EXPECT_EQ("\r\n", read_file(path("gfiles/sysop.log")));  // the goodbye's empty entry only
}

}  // namespace
