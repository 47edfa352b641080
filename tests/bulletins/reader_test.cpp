// The bulletin reader: the list in one and two columns, the marks, opening
// a bulletin, and required reading that keeps the caller in the reader.
#include <cstdio>

#include "bulletin_test.h"
#include "bulletins/reader.h"
#include "control/logon_block.h"
#include "term/display.h"

namespace {

// The uncoloured tests build each expected list as LEGEND, then rows, then PROMPT, and compare
// bytes. The colour tests spell these texts out again, because colour codes fall in the middle of
// them.
const std::string LEGEND = "'*' Denotes new/updated bulletin.  'R' Denotes a required reading bulletin.\r\n";
// The leading line break does two jobs: after one-column rows, which end their own line, it leaves
// an empty line; after a lone half row, which has no line end, it merely finishes that row.
const std::string PROMPT = "\r\nView which bulletin (Q=Quit)? ";

class ReaderTest : public BulletinTest {
protected:
    // Dates are padded and cut to 8 characters and titles to 60, so every row has the same width:
    // 78 characters and the line break. The marks stand before the number here, unlike in half().
    static std::string row(char mark, char flag, int n, const BulletinRec& r) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%c %c[%2d] %-8.8s %-60.60s \r\n", mark, flag, n, r.date_text.c_str(),
                      r.title.c_str());
        return buf;
    }
    // Gives 39 characters with no line end, so the caller adds the space between columns or the
    // line break; two halves and that space make 79. The title is cut at 20, while the date is
    // only padded to 9.
    static std::string half(int n, const BulletinRec& r, char mark, char flag) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "[%2d] %-20.20s %-9s %c %c", n, r.title.c_str(), r.date_text.c_str(), mark, flag);
        return buf;
    }
    // Output left over from the setup is dropped first, so the result holds just what the reader
    // wrote. The keys must be queued before the call, since read_bulletins() returns only when the
    // run is over.
    static std::string run_reader(const std::string& keys) {
        harness_take_output();
        keys_at_prompts(keys);
        read_bulletins();
        return no_time(harness_take_output());
    }
    // The last digit of the date is i % 10, so dates repeat every ten bulletins (number 10 gets
    // 12/00/26) and the title is what tells them apart.
    static std::vector<BulletinRec> numbered(int n) {
        std::vector<BulletinRec> v;
        for (int i = 1; i <= n; ++i) v.push_back(slot("Bulletin number " + std::to_string(i), "12/0" + std::to_string(i % 10) + "/26"));
        return v;
    }
};

// Twenty is the longest list still shown in one column; the next test adds one more and gets two.
TEST_F(ReaderTest, TwentyBulletinsOnePerRow) {
    std::vector<BulletinRec> v = numbered(20);
    v[0] = fresh(v[0]);
    put_table(v);
    std::string list = LEGEND;
    for (int i = 0; i < 20; ++i) list += row(i == 0 ? '*' : ' ', ' ', i + 1, v[i]);
    // Whole output, compared exactly: a '*' without an 'R' does not hold the caller, and a small q
    // is echoed as Q.
    EXPECT_EQ(list + PROMPT + "Q\r\n\r\n", run_reader("q\r"));
}

TEST_F(ReaderTest, TwentyOneBulletinsTwoPerRow) {
    std::vector<BulletinRec> v = numbered(21);
    v[20] = required(v[20]);
    // Cut to "A title much longer " in the half row, which is exactly 20 characters.
    v[20].title = "A title much longer than twenty";
    put_table(v);
    std::string list = LEGEND;
    // Pairs run across, 1 with 2 up to 19 with 20, which leaves 21 alone on the last row.
    for (int i = 0; i < 20; i += 2) list += half(i + 1, v[i], ' ', ' ') + " " + half(i + 2, v[i + 1], ' ', ' ') + "\r\n";
    list += half(21, v[20], '*', 'R');  // its line end is the prompt's empty line
    // Bulletin 21 is required: Q first only names it, then it is read.
    std::string out = run_reader("Q\r21\rQ\r");
    // Only the start is compared, up to the form feed that precedes the bulletin's text; the end
    // of the run is checked separately below.
    EXPECT_EQ(0u, out.find(list + PROMPT + "Q\r\n\r\nThe Sysop requires you read to the following bulletin(s):\r\n21\r\n\r\n" +
                           list + PROMPT + "21\r\n\x0c"))
        << out;
    // Once read, bulletin 21 loses both its '*' and its 'R', and Q is then accepted.
    list = LEGEND;
    for (int i = 0; i < 20; i += 2) list += half(i + 1, v[i], ' ', ' ') + " " + half(i + 2, v[i + 1], ' ', ' ') + "\r\n";
    list += half(21, v[20], ' ', ' ');
    const std::string end = list + PROMPT + "Q\r\n\r\n";
    // Without this check a short output would make the unsigned subtraction below wrap round and
    // substr throw.
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(end, out.substr(out.size() - end.size()));
}

TEST_F(ReaderTest, RequiredBulletinsHoldTheCallerUntilRead) {
    std::vector<BulletinRec> v = numbered(5);
    v[1] = required(v[1]);
    v[4] = required(v[4]);
    v[4].text.reset();  // its text file is missing: opening it still counts
    put_table(v);
    // Q is refused with 2 and 5 open, 2 is read, q is refused with only 5 open, 5 is opened, and
    // the last Q leaves.
    const std::string out = run_reader("Q\r2\rq\r5\rQ\r");
    const std::string notice = "\r\nThe Sysop requires you read to the following bulletin(s):\r\n2, 5\r\n\r\n";
    const std::string first = LEGEND + row(' ', ' ', 1, v[0]) + row('*', 'R', 2, v[1]) + row(' ', ' ', 3, v[2]) +
                              row(' ', ' ', 4, v[3]) + row('*', 'R', 5, v[4]);
    const std::string after_two = LEGEND + row(' ', ' ', 1, v[0]) + row(' ', ' ', 2, v[1]) + row(' ', ' ', 3, v[2]) +
                                  row(' ', ' ', 4, v[3]) + row('*', 'R', 5, v[4]);
    const std::string done = LEGEND + row(' ', ' ', 1, v[0]) + row(' ', ' ', 2, v[1]) + row(' ', ' ', 3, v[2]) +
                             row(' ', ' ', 4, v[3]) + row(' ', ' ', 5, v[4]);
    // Each search starts where the last piece ended, so the pieces must come in this order, while
    // other text, such as what follows a bulletin, may stand between them.
    size_t at = 0;
    // The literals are split after \x0c because a hex escape takes every hex digit that follows:
    // the B of "Bulletin" would become part of it.
    for (const std::string& piece :
         {first + PROMPT + "Q\r\n" + notice, first + PROMPT + "2\r\n\x0c" "Text of Bulletin number 2.",
          after_two + PROMPT + "Q\r\n\r\nThe Sysop requires you read to the following bulletin(s):\r\n5\r\n\r\n",
          after_two + PROMPT + "5\r\n\x0c" "Bulletin_number_5.TXT not found!\r\n\r\n", done + PROMPT + "Q\r\n\r\n"}) {
        size_t found = out.find(piece, at);
        ASSERT_NE(std::string::npos, found) << "missing after " << at << ":\n" << piece << "\nin:\n" << out;
        at = found + piece.size();
    }
    // The last piece must also end the output, so nothing is written after the accepted Q.
    EXPECT_EQ(out.size(), at);
    // The sysop's name was put in name case in place.
    EXPECT_STREQ("The Sysop", call_info.sysop_name);
    EXPECT_NE(std::string::npos, read_file("sysop.log").find("   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins"));
}

TEST_F(ReaderTest, AnswersThatAreNotABulletinShowTheListAgain) {
    std::vector<BulletinRec> v = numbered(3);
    put_table(v);
    const std::string list = LEGEND + row(' ', ' ', 1, v[0]) + row(' ', ' ', 2, v[1]) + row(' ', ' ', 3, v[2]);
    // "-3" opens bulletin 3; 0, 4, an empty answer and "X" list again.
    const std::string out = run_reader("-3\r0\r4\r\rX\rQ\r");
    std::string expect = list + PROMPT + "-3\r\n\x0c" "Text of Bulletin number 3.";
    EXPECT_EQ(0u, out.find(expect)) << out;
    // Every refused answer is echoed and followed by the full list, with no error message between.
    const std::string tail = list + PROMPT + "0\r\n" + list + PROMPT + "4\r\n" + list + PROMPT + "\r\n" + list +
                             PROMPT + "X\r\n" + list + PROMPT + "Q\r\n\r\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(tail, out.substr(out.size() - tail.size()));
    // One entry for the run, however often the list was shown in it.
    EXPECT_EQ("\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins", read_file("sysop.log"));
}

TEST_F(ReaderTest, NothingToReadShowsNothing) {
    BulletinRec hidden = slot("Hidden");
    // No level is both at least 255 and at most 0, so this bulletin is hidden whatever level the
    // test's caller has.
    hidden.min_sl = 255;
    hidden.max_sl = 0;
    put_table({hidden});
    EXPECT_EQ("", run_reader("Q\r"));
    EXPECT_NE(std::string::npos, read_file("sysop.log").find("   \x03" "1KESP\x03" "2: user SL too low to view any bulletins"));

    put_table({});
    // The first half of the test wrote to the log, so it has to go before the check that an empty
    // table logs nothing.
    std::remove("sysop.log");
    EXPECT_EQ("", run_reader("Q\r"));
    EXPECT_FALSE(file_exists("sysop.log"));
}

TEST_F(ReaderTest, AnIdleCallerEndsTheReader) {
    std::vector<BulletinRec> v = numbered(2);
    // With a required bulletin open the reader would normally keep asking, so this shows that the
    // end of the call breaks the loop: the prompt appears once.
    v[0] = required(v[0]);
    put_table(v);
    harness_take_output();
    read_bulletins();  // no keys: the inactivity timeout ends the call
    EXPECT_TRUE(call_ended);
    const std::string out = harness_take_output();
    EXPECT_EQ(1, count_of(out, "View which bulletin")) << out;
}

TEST_F(ReaderTest, ListColours) {
    call_info.ansi = 1;
    std::vector<BulletinRec> v = numbered(1);
    v[0] = required(v[0]);
    put_table(v);
    harness_take_output();
    keys_at_prompts("1\rQ\r");
    read_bulletins();
    const std::string out = harness_take_output();
    const std::string legend = SGR_GREEN "'" SGR_BOLD_WHITE "*" SGR_GREEN "'" SGR_BOLD_YELLOW
                                         " Denotes new/updated bulletin.  " SGR_GREEN "'" SGR_BOLD_WHITE "R" SGR_GREEN
                                         "'" SGR_BOLD_YELLOW " Denotes a required reading bulletin." SGR_WHITE "\r" SGR_WHITE "\n";
    // Hides the fixture's row(), whose text has no colour codes.
    char row[200];
    std::snprintf(row, sizeof row,
                  SGR_BOLD_WHITE "* R" SGR_GREEN "[" SGR_BOLD_WHITE " 1" SGR_GREEN "]" SGR_BLUE " %-8.8s" SGR_BOLD_GREEN
                                 " %-60.60s " SGR_WHITE "\r" SGR_WHITE "\n",
                  v[0].date_text.c_str(), v[0].title.c_str());
    EXPECT_EQ(0u, out.find(legend + row)) << testing::PrintToString(out);
    EXPECT_NE(std::string::npos, out.find(SGR_BOLD_YELLOW "View which bulletin " SGR_BOLD_WHITE "(Q=Quit)" SGR_BOLD_YELLOW "? "));
}

// Opening bulletins while one is still required brings no notice: only
// an answer without a number does.  The whole run, byte for byte.
TEST_F(ReaderTest, OpeningABulletinNeverBringsTheNotice) {
    std::vector<BulletinRec> v = numbered(2);
    v[0] = required(v[0]);
    put_table(v);
    harness_take_output();
    // The expected text is captured from the display routines themselves: show_text_file() for the
    // ordinary bulletin, show_file() for the required one. The exact comparison below therefore
    // tells which routine the reader used for each.
    show_text_file(v[1].path.c_str());
    const std::string second_text = harness_take_output();
    show_file(v[0].path.c_str());
    const std::string first_paged = harness_take_output();
    ASSERT_NE(std::string::npos, first_paged.find("Text of Bulletin number 1."));

    const std::string with_r = LEGEND + row('*', 'R', 1, v[0]) + row(' ', ' ', 2, v[1]);
    const std::string done = LEGEND + row(' ', ' ', 1, v[0]) + row(' ', ' ', 2, v[1]);
    // After 2 is read, bulletin 1 is still required, yet the list simply comes again with its
    // marks unchanged.
    EXPECT_EQ(with_r + PROMPT + "2\r\n\x0c" + second_text + with_r + PROMPT + "1\r\n\x0c" + first_paged + done +
                  PROMPT + "Q\r\n\r\n",
              run_reader("2\r1\rQ\r"));
}

// Two per row and the required-reading notice, in colour.
TEST_F(ReaderTest, TwoColumnRowsAndTheNoticeInColour) {
    call_info.ansi = 1;
    std::vector<BulletinRec> v = numbered(21);
    // One required bulletin in a right-hand column and one alone on the last row, so both places
    // are checked with marks.
    v[1] = required(v[1]);
    v[20] = required(v[20]);
    put_table(v);
    harness_take_output();
    keys_at_prompts("Q\r2\r21\rQ\r");
    read_bulletins();
    const std::string out = harness_take_output();
    const std::string line_end = SGR_WHITE "\r" SGR_WHITE "\n";
    auto half = [](int n, const BulletinRec& r, const char* marks) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      SGR_GREEN "[" SGR_BOLD_WHITE "%2d" SGR_GREEN "]" SGR_BOLD_GREEN " %-20.20s " SGR_BLUE
                                "%-9s " SGR_BOLD_WHITE "%s",
                      n, r.title.c_str(), r.date_text.c_str(), marks);
        return std::string(buf);
    };
    const std::string first_row = half(1, v[0], "   ") + " " + half(2, v[1], "* R") + line_end;
    // Here the line break comes from the prompt, so no white is set before the \r, as it is in
    // line_end.
    const std::string last_row = half(21, v[20], "* R") + "\r" SGR_WHITE "\n";
    const std::string notice = "\r" SGR_WHITE "\n" SGR_BOLD_MAGENTA
                               "The Sysop requires you read to the following bulletin(s):" + line_end +
                               SGR_BOLD_WHITE "2" SGR_GREEN ", " SGR_BOLD_WHITE "21\r" SGR_WHITE "\n\r" SGR_WHITE "\n";
    size_t at = 0;
    for (const std::string& piece : {first_row, last_row, std::string("? Q"), notice}) {
        const size_t found = out.find(piece, at);
        ASSERT_NE(std::string::npos, found) << testing::PrintToString(piece) << "\nin:\n" << testing::PrintToString(out);
        at = found + piece.size();
    }
}

// The logon block in colour when nothing is new: the pause, then only
// the notice (no news file, no reader).
TEST_F(ReaderTest, LogonBlockWithNothingNewInColour) {
    call_info.ansi = 1;
    write_list({slot("Old")});
    harness_take_output();
    // The one key answers the pause; the reader would need more, and it is not entered.
    keys_at_prompts(" ");
    bulletin_logon_block();
    // [PAUSE] is seven characters, so it is wiped by going back 7, writing 7 blanks and going back
    // 7 again; the notice then starts in the same column.
    EXPECT_EQ(SGR_BOLD_MAGENTA "[PAUSE]" SGR_WHITE "\x1b[7D       \x1b[7D" SGR_BOLD_MAGENTA
                               "No new, or updated bulletins since last visit." SGR_WHITE "\r" SGR_WHITE "\n",
              harness_take_output());
    // The file is written even when there was nothing new to show.
    EXPECT_EQ(6u, read_file("KESPLAST.DAT").size());
}

}  // namespace
