// Top ten: the four pages and their bytes, the note on who is left out,
// abort and the end of the call mid-listing, and the menu entry.
#include <string>

#include "stats/tally.h"
#include "stats/top_ten.h"
#include "stats_test.h"

namespace {

// Checks the listing show_top_ten prints: four pages, each with two rankings side by side and a
// pause at the end. Tests set counters in user records, load the board, queue the keys, and only
// then call show_top_ten, which reads them as it prints. The expected text is put together by
// left, right and place, so a change of column widths in the listing has to be made there too. The
// menu tests at the end go through a whole door run instead.
class TopTenTest : public StatsTest {
protected:
    // The default board without ANSI and with the top-ten lists on.
    static Board board() {
        Board b = plain_board();
        set_switch(b, CFG_LINE_TOP_TEN, true);
        return b;
    }
    // One key for each of the four pauses, each arriving a second after the last.
    static void answer_pauses(int n = 4) {
        // Keys that already wait are looked at between lines, as the abort tests show. Spacing
        // them out, the first at 1000 ms and the fourth at 4000, leaves each for its own pause.
        for (int i = 1; i <= n; ++i) harness_key_at(1000 * i, "x");
    }
};

// The test w > s.size() keeps the unsigned subtraction from wrapping to a huge count. Text longer
// than w comes back whole, not cut.
std::string left(const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }
std::string right(const std::string& s, size_t w) { return std::string(w > s.size() ? w - s.size() : 0, ' ') + s; }

// A place line without colour: label, value, label, value.
std::string place(const std::string& l, const std::string& lv, const std::string& r, const std::string& rv) {
    // The widths add up to 31 + 1 + 7 + 1 + 31 + 1 + 7 = 79 columns, one short of a full 80-column
    // line.
    return left(l, 31) + " " + right(lv, 7) + " " + left(r, 31) + " " + right(rv, 7) + "\r\n";
}
// The seven characters of the prompt are wiped one at a time: back, space, back, seven times over.
const std::string PAUSE = "[PAUSE]\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
// Must stay below PAUSE, since constants in one source file are set up in the order they are
// written.
const std::string PAGE_END = "\r\n" + PAUSE + "\r\n\r\n";

TEST_F(TopTenTest, FirstPageBytesWithPlacesNobodyReached) {
    Board b = board();
    // With 500 posts this user would lead the list, so a failure to leave out SL 255 shows in the
    // first place line.
    user(b, 1).set_u16(USER_POSTS, 500);  // the sysop, SL 255, left out
    // The e-mail ranking adds three counters: 30 sent, 5 feedback and 10 net mails make the 45
    // expected below.
    user(b, 2).set_u16(USER_POSTS, 120).set_u16(USER_EMAIL_SENT, 30).set_u16(USER_FEEDBACK_SENT, 5)
        .set_u16(USER_NET_EMAIL, 10);
    user(b, 3).set_u16(USER_POSTS, 7);
    set_user(b, 4, "FOURTH ONE").set_u16(USER_POSTS, 7);
    load(b);
    answer_pauses();
    show_top_ten();

    std::string page1 = "The Sysop not included in listing, nor are any other SL 255 holders.\r\n" +
                        right("Top Ten Posters", 28) + right("Top Ten E-Mailers", 39) + "\r\n\r\n" +
                        place("Test User #2", "120", "Test User #2", "45") +
                        place("Another User #3", "7", ">NOBODY<", "0") +  // equal posts: lower record first
                        place("Fourth One #4", "7", ">NOBODY<", "0");
    // Three place lines stand above, so places 4 to 10 fill the page: a list prints ten places
    // even when fewer users qualify.
    for (int p = 4; p <= 10; ++p) page1 += place(">NOBODY<", "0", ">NOBODY<", "0");
    page1 += PAGE_END;
    std::string out = harness_output();
    std::string gathering = "Gathering/Tabulating data...please standby...data tabulated\r\n";
    ASSERT_EQ(0u, out.find(gathering)) << out;
    EXPECT_EQ(page1, out.substr(gathering.size(), page1.size()));

    // The other three pages follow with their own header widths.
    std::string rest = out.substr(gathering.size() + page1.size());
    std::string page2_head = right("Top Ten Callers", 28) + right("Top Ten Time Online", 42) + "\r\n\r\n";
    std::string page3_head =
        right("Top Ten Uploaders (Files)", 32) + right("Top Ten Uploaders (KB)", 38) + "\r\n\r\n";
    std::string page4_head =
        right("Top Ten Downloaders (Files)", 34) + right("Top Ten Downloaders (KB)", 38) + "\r\n\r\n";
    // Position 0 means that page 2 starts right where page 1 ended, with nothing in between.
    EXPECT_EQ(0u, rest.find(page2_head + place("Another User #3", "30", ">NOBODY<", "0") +
                            place("Test User #2", "20", ">NOBODY<", "0") + place(">NOBODY<", "0", ">NOBODY<", "0")))
        << rest;  // the sysop's 10 logons are left out
    size_t p3 = rest.find(page3_head);
    size_t p4 = rest.find(page4_head);
    ASSERT_NE(std::string::npos, p3);
    ASSERT_NE(std::string::npos, p4);
    EXPECT_LT(p3, p4);
    // Place lines have a fixed length, 79 columns and CR LF, so ten empty ones measure the last
    // page. The sum shows that nothing follows its pause.
    EXPECT_EQ(rest.size(), p4 + page4_head.size() + 10 * place(">NOBODY<", "0", ">NOBODY<", "0").size() +
                               PAGE_END.size());
}

TEST_F(TopTenTest, ColoursOfHeaderAndPlaceLines) {
    Board b = board();
    // The board comes without ANSI, so colour has to be turned back on in the drop file.
    set_drop(b, DROP_ANSI, "1");
    user(b, 2).set_u16(USER_POSTS, 3);
    load(b);
    answer_pauses();
    show_top_ten();
    const std::string red = SGR_09, green = SGR_02, yellow = SGR_0B, bright_green = SGR_0A, eol = ANSI_END;
    std::string out = harness_output();
    EXPECT_NE(std::string::npos,
              out.find(red + "The Sysop not included in listing, nor are any other SL 255 holders." + eol +
                       green + right("Top Ten Posters", 28) + right("Top Ten E-Mailers", 39) + eol))
        << out;
    // Written out rather than built with place, because colour codes sit between the fields: each
    // label is yellow and each value bright green, with the space printed before the change of
    // colour.
    EXPECT_NE(std::string::npos, out.find(yellow + left("Test User #2", 31) + " " + bright_green + "      3 " +
                                          yellow + left(">NOBODY<", 31) + " " + bright_green + "      0" + eol))
        << out;
}

TEST_F(TopTenTest, NoteFollowsTheTwoSwitches) {
    struct Case {
        bool show_sysop, show_sl255;
        std::string sysop_name, note;
    };
    // The note depends on the sysop switch first: once the sysop is shown there is no note, even
    // with other SL 255 holders left out. An empty sysop name leaves the leading space in place.
    const Case cases[] = {
        {false, true, "The Sysop", "The Sysop not included in listing.\r\n"},
        {false, false, "The Sysop", "The Sysop not included in listing, nor are any other SL 255 holders.\r\n"},
        {true, true, "The Sysop", ""},
        {true, false, "The Sysop", ""},
        {false, true, "", " not included in listing.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.show_sysop) + std::to_string(c.show_sl255) + c.sysop_name);
        fresh();
        Board b = board();
        set_switch(b, CFG_LINE_SHOW_SYSOP, c.show_sysop);
        set_switch(b, CFG_LINE_SHOW_SL255, c.show_sl255);
        set_drop(b, DROP_SYSOP_NAME, c.sysop_name);
        load(b);
        answer_pauses();
        show_top_ten();
        const std::string head = "Gathering/Tabulating data...please standby...data tabulated\r\n" + c.note;
        // Taking in the 28 columns of the first header proves that it follows the note directly,
        // so an empty note really prints nothing, not even a blank line.
        EXPECT_EQ(head + right("Top Ten Posters", 28), harness_output().substr(0, head.size() + 28));
    }
}

TEST_F(TopTenTest, TimeOnlineIsInWholeMinutes) {
    Board b = board();
    // Time is stored in seconds: 100 / 60 is 1.67 and shows as 2, not cut to 1, while 6000 gives
    // exactly 100.
    user(b, 2).set_float(USER_TIME_ONLINE, 100.0f);  // 1.67 minutes
    user(b, 3).set_float(USER_TIME_ONLINE, 6000.0f);
    load(b);
    answer_pauses();
    show_top_ten();
    std::string out = harness_output();
    EXPECT_NE(std::string::npos, out.find(place("Another User #3", "30", "Another User #3", "100"))) << out;
    EXPECT_NE(std::string::npos, out.find(place("Test User #2", "20", "Test User #2", "2"))) << out;
}

TEST_F(TopTenTest, AbortStopsAfterTheLineAndItsPage) {
    Board b = board();
    load(b);
    // Page 1's pause takes "x"; the space waiting behind it interrupts page
    // 2 after its first line, and Enter to the question confirms.
    harness_key_at(1000, "x \r");
    // Stopping the listing still ends the page with its pause, which needs a key of its own.
    harness_key_at(2000, "x");
    show_top_ten();
    std::string out = harness_output();
    std::string page2 = right("Top Ten Callers", 28) + right("Top Ten Time Online", 42) + "\r\n\r\n" +
                        place("Another User #3", "30", ">NOBODY<", "0") + "Do you wish to abort listing? Yes\r\n" +
                        PAGE_END;
    ASSERT_GE(out.size(), page2.size());
    // Comparing the tail of the output shows that nothing is printed after the pause of the
    // broken-off page. The size check before it keeps the subtraction from wrapping.
    EXPECT_EQ(page2, out.substr(out.size() - page2.size())) << out;
    EXPECT_EQ(std::string::npos, out.find("Uploaders"));
}

TEST_F(TopTenTest, NoToTheAbortQuestionGoesOn) {
    Board b = board();
    load(b);
    // Both keys wait before printing starts: the space interrupts page 1 and N answers the
    // question, which leaves the timed keys for the pauses.
    harness_keys(" N");
    answer_pauses();
    show_top_ten();
    std::string out = harness_output();
    EXPECT_NE(std::string::npos, out.find("Do you wish to abort listing? No\r\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Top Ten Downloaders (KB)"));
    EXPECT_TRUE(fake.keys.empty());  // all four pauses were reached
}

TEST_F(TopTenTest, CallEndingMidPageStopsTheListing) {
    Board b = board();
    load(b);
    // "P" pauses the listing after the first line, and the caller is gone
    // before the key that would resume it.
    harness_keys("P");
    harness_hangup_when_done();
    show_top_ten();
    std::string out = harness_output();
    EXPECT_TRUE(call_ended);
    const std::string first = place(">NOBODY<", "0", ">NOBODY<", "0");
    ASSERT_GE(out.size(), first.size());
    // Ending on a place line means that neither the rest of the page nor its pause was written
    // once the call was over.
    EXPECT_EQ(first, out.substr(out.size() - first.size())) << out;  // the last thing written
}

TEST_F(TopTenTest, MenuEntryRunsOnceTabulatedAndLogs) {
    Board b = board();
    // With Today's statistics on as well, S can start the pass, and T then has to use totals
    // gathered by another screen.
    set_switch(b, CFG_LINE_TODAY, true);
    ASSERT_EQ(0, write_board(b, dir_));
    // Extra screens, S (the pass runs), T twice (no new pass), quit.
    harness_keys("YS");
    harness_key_at(1000, "T");
    // Each visit to the listing uses up four pause keys: seconds 2 to 5 for the first, 7 to 10 for
    // the second, with T at 6 in between and Q at 11.
    for (int i = 2; i <= 5; ++i) harness_key_at(1000 * i, "x");
    harness_key_at(6000, "T");
    for (int i = 7; i <= 10; ++i) harness_key_at(1000 * i, "x");
    harness_key_at(11000, "Q");
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("[T]op Ten Users Statistics\r\n")) << r.output;
    size_t first = r.output.find("Gathering/Tabulating");
    ASSERT_NE(std::string::npos, first);
    // One gathering line in the whole run covers all three screens shown, so the pass is shared
    // and not kept per screen.
    EXPECT_EQ(std::string::npos, r.output.find("Gathering/Tabulating", first + 1));
    std::string log = read_file(dir_ + "/gfiles/sysop.log");
    const std::string entry = "   \x03" "1KESP\x03" "2: \x03" "5viewed Top Ten Statistics";
    size_t at = log.find(entry);
    ASSERT_NE(std::string::npos, at) << log;
    EXPECT_NE(std::string::npos, log.find(entry, at + 1));  // once per visit
}

TEST_F(TopTenTest, MenuEntryHiddenWhenSwitchedOff) {
    Board b = board();
    set_switch(b, CFG_LINE_TOP_TEN, false);
    ASSERT_EQ(0, write_board(b, dir_));
    // T is pressed although the menu does not offer it; the check on the page title shows that the
    // key is dead too, and Q still ends the run.
    harness_keys("YTQ");
    DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(std::string::npos, r.output.find("[T]op Ten")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("Top Ten Posters"));
}

}  // namespace
