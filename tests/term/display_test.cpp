// Sysop texts on the caller's screen: colour codes, word wrap at the
// screen's edge, whole files, paging, and the random greeting line.
#include <cstring>
#include <vector>

#include "support/fake_platform.h"
#include "term/display.h"
#include "term/keys.h"
#include "term/output.h"
#include "term_test.h"

namespace {

// Sends texts and files through the wrapping, colouring, paging and random-entry routines and
// compares the exact bytes that come out. A test sets call_info and queues its keys first and then
// makes the call, which meets them as it runs. Files go into a fresh temporary folder that SetUp
// makes and file() fills. Tables that read the output without taking it run SetUp again for each
// case, so that one case's output and settings do not reach the next.
class DisplayTest : public TermTest {
protected:
    std::string dir;
    void SetUp() override {
        TermTest::SetUp();
        dir = make_temp_dir();
    }
    // Tests pass file(...).c_str() straight into a call. That works because the returned string
    // lives until the whole statement ends; a pointer kept longer would dangle.
    std::string file(const std::string& name, const std::string& bytes) {
        std::string path = dir + "/" + name;
        write_file(path, bytes);
        return path;
    }
};

// Wraps a copy, because wrap_text empties the buffer it is given. The copy holds 599 characters
// and snprintf cuts the rest silently, so a longer case needs a larger buffer. The width set here
// stays in call_info after the return.
std::string wrapped(const std::string& text, int width) {
    call_info.screen_width = static_cast<int16_t>(width);
    // Drops output still waiting, so that the text returned below comes from this one wrap;
    // WrapRows runs its whole table without a SetUp between cases.
    harness_take_output();
    char buf[600];
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    int abort_flag = 0;
    wrap_text(buf, abort_flag);
    EXPECT_STREQ("", buf);  // consumed
    return harness_take_output();
}

struct WrapCase {
    const char* name;
    int width;
    std::string text;
    std::string expected;
};

TEST_F(DisplayTest, WrapRows) {
    const std::string a79(79, 'a'), a80(80, 'a'), a70(70, 'a'), a30(30, 'a'), a78(78, 'a');
    // A row holds width - 1 columns: 79 for 80, one letter for 2. A word that does not fit moves
    // down only when its break lies past half the width. After 40 a's the blank is a break and
    // opens the next row; after 39 it is not, so the row fills up with b's (39 + 1 + 39 = 79) and
    // one b is left over.
    const WrapCase cases[] = {
        {"79 visible fit", 80, a79 + "\r\n", a79 + "\r\n"},
        {"80 visible break hard", 80, a80 + "\r\n", a79 + "\r\na\r\n"},
        {"last word moves", 80, a70 + " bbbbbbbbbbbb\r\n", a70 + "\r\n bbbbbbbbbbbb\r\n"},
        {"long word cut hard", 80, a30 + " " + std::string(60, 'b') + "\r\n",
         a30 + " " + std::string(48, 'b') + "\r\n" + std::string(12, 'b') + "\r\n"},
        {"width 0 is 80", 0, a80 + "\r\n", a79 + "\r\na\r\n"},
        {"width 1 is 80", 1, a80 + "\r\n", a79 + "\r\na\r\n"},
        {"narrowest screen", 2, "abc\r\n", "a\r\nb\r\nc\r\n"},
        {"colour codes take no room", 80, a78 + "\x03" "1b\r\n", a78 + "b\r\n"},
        {"escapes take no room", 80, "\x1b[0;31m" + a79 + "\r\n", "\x1b[0;31m" + a79 + "\r\n"},
        {"backspace gives a column back", 80, a79 + "\bc\r\n", a79 + "\bc\r\n"},
        {"row loses one trailing space", 80, a78 + "  bbbb\r\n", a78 + "\r\n bbbb\r\n"},
        {"ctrl-a removed", 80, "a\x01" "b\r\n", "ab\r\n"},
        {"empty text", 80, "", "\r\n"},
        {"132 columns", 132, std::string(140, 'c'), std::string(131, 'c') + "\r\n" + std::string(9, 'c')},
        {"wider than a line buffer", 300, std::string(290, 'w'), std::string(290, 'w')},
        {"negative width is 80", -5, a80, a79 + "\r\na"},
        {"break at a backspace", 80, std::string(75, 'a') + "\b" + std::string(10, 'b'),
         std::string(75, 'a') + "\r\n\b" + std::string(10, 'b')},
        {"break at a line feed", 80, a70 + "\n" + std::string(20, 'b'), a70 + "\r\n\n" + std::string(20, 'b')},
        {"break exactly at half the width is too far", 80, std::string(39, 'a') + " " + std::string(40, 'b'),
         std::string(39, 'a') + " " + std::string(39, 'b') + "\r\nb"},
        {"break just inside half the width", 80, std::string(40, 'a') + " " + std::string(39, 'b'),
         std::string(40, 'a') + "\r\n " + std::string(39, 'b')},
    };
    for (const WrapCase& c : cases) EXPECT_EQ(c.expected, wrapped(c.text, c.width)) << c.name;
}

// "abcd efgh" fills the nine columns of a ten-column screen, the colour code counting for nothing.
// The cyan is never switched off in the text, yet " ijkl" comes out in the normal colour, because
// the row's end dropped it.
TEST_F(DisplayTest, WrapWithAnsiEndsEveryRowInTheNormalColour) {
    call_info.ansi = 1;
    // Each row ends in slot 0 before its line end; the last row carries the
    // text's own CR LF, each followed by slot 0 again.
    EXPECT_EQ("abcd " SGR_BOLD_CYAN "efgh" SGR_WHITE "\r" SGR_WHITE "\n ijkl" SGR_WHITE "\r" SGR_WHITE SGR_WHITE "\n" SGR_WHITE,
              wrapped("abcd \x03" "1efgh ijkl\r\n", 10));
}

TEST_F(DisplayTest, WrapBreaksAtSpaceAfterColourCodeOnlyWhenItIsNoCode) {
    // "\x03 " is a (bad) colour code, not a break: the row is cut hard.
    std::string text = std::string(70, 'a') + "\x03 " + std::string(20, 'b') + "\r\n";
    std::string out = wrapped(text, 80);
    // 70 a's and 9 b's make 79 columns, and 11 b's remain; the code byte and its blank are neither
    // shown nor counted. Were the blank a break, all 20 b's would stand on the second row.
    EXPECT_EQ(std::string(70, 'a') + std::string(9, 'b') + "\r\n" + std::string(11, 'b') + "\r\n", out);
}

struct ColourCase {
    const char* text;
    int ansi;
    std::string expected;
};

TEST_F(DisplayTest, WriteColored) {
    // A code is the byte 3 and exactly one character after it, so "12" sets colour 1 and shows the
    // 2. An unknown colour is swallowed too, and a code byte at the very end shows nothing. The
    // literals are split after \x03 because a digit straight behind it would be read as part of
    // the hex escape.
    const ColourCase cases[] = {
        {"one \x03" "1two", 1, "one " SGR_BOLD_CYAN "two" SGR_WHITE},
        {"one \x03" "1two", 0, "one two"},
        {"\x03" "12", 1, SGR_BOLD_CYAN "2" SGR_WHITE},
        {"a\x03" "9b", 1, "ab" SGR_WHITE},
        {"a\x03zb", 1, "ab" SGR_WHITE},
        {"a\x03", 1, "a" SGR_WHITE},
        {"x\r\ny", 0, "x\r\ny"},
        {"x\ny", 1, "x" SGR_WHITE "\ny" SGR_WHITE},
    };
    for (const ColourCase& c : cases) {
        SetUp();
        call_info.ansi = static_cast<int16_t>(c.ansi);
        // Starts at a value that is not 0, to prove that write_colored clears the flag itself.
        int abort_flag = 7;
        write_colored(c.text, abort_flag, false);
        EXPECT_EQ(0, abort_flag);
        EXPECT_EQ(c.expected, harness_output()) << c.text;
    }
}

// With the last argument true the waiting space stops the text before its first byte. The second
// half passes false and queues no key, so there the flag can come only from call_ended.
TEST_F(DisplayTest, WriteColoredStopsOnAbortOrEndedCall) {
    harness_keys(" ");
    int abort_flag = 0;
    write_colored("abc", abort_flag, true);
    EXPECT_EQ(1, abort_flag);
    EXPECT_EQ("", harness_take_output());

    call_ended = true;
    abort_flag = 0;
    write_colored("abc", abort_flag, false);
    EXPECT_EQ(1, abort_flag);
}

TEST_F(DisplayTest, ShowLineAddsTheLineEnd) {
    // Only the missing half of the line end is added, and it is added behind what is there: a lone
    // LF therefore gives LF CR, not CR LF.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc", "abc\r\n"}, {"abc\n", "abc\n\r"}, {"abc\r", "abc\r\n"}, {"abc\r\n", "abc\r\n"}};
    for (const Case& c : cases) {
        char buf[16];
        std::strcpy(buf, c.in);
        int abort_flag = 0;
        show_line(buf, abort_flag);
        EXPECT_EQ(c.out, harness_take_output()) << c.in;
    }
    // A flag already set on entry silences the line and its line end as well, whereas
    // write_colored starts by clearing the flag.
    char buf[16] = "abc";
    int abort_flag = 1;
    show_line(buf, abort_flag);
    EXPECT_EQ("", harness_take_output());
}

TEST_F(DisplayTest, ShowTextFile) {
    // Each file line leaves as LF CR, even "two", which has CR LF in the file; the CR LF at the
    // end closes the display.
    show_text_file(file("B.TXT", "one\ntwo\r\nthree\n").c_str());
    EXPECT_EQ("one\n\rtwo\n\rthree\n\r\r\n", harness_take_output());

    std::string missing = dir + "/NONE.TXT";
    show_text_file(missing.c_str());
    EXPECT_EQ(missing + " not found!\r\n\r\n", harness_take_output());
}

// 0xFF is a CP437 blank that telnet takes for a command: a remote caller
// gets a blank on every path a text takes (a plain line, a centred one, a
// wrapped one, a line from door_println), a local screen the byte itself.
TEST_F(DisplayTest, ByteFFReachesARemoteCallerAsABlank) {
    const std::string text = "caf\xff au lait\n\x02\xff\xfa centred\n" + std::string(90, '\xff') + "\n";
    for (int remote : {1, 0}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        call_info.remote = static_cast<int16_t>(remote);
        show_text_file(file("FF.TXT", text).c_str());
        door_println("%s", "\xff\xff");
        const std::string out = harness_take_output();
        const std::string ff = remote ? " " : "\xff";
        EXPECT_NE(std::string::npos, out.find("caf" + ff + " au lait\n\r")) << out;
        EXPECT_NE(std::string::npos, out.find(ff + "\xfa centred\n\r")) << out;
        EXPECT_NE(std::string::npos, out.find(repeat(ff, 79) + "\r\n" + repeat(ff, 11) + "\n\r")) << out;
        EXPECT_NE(std::string::npos, out.find(ff + ff + "\r\n")) << out;
        // On the local screen the byte shows once in the plain line, once in the centred one, 90
        // times in the wrapped one and twice from door_println: 94.
        EXPECT_EQ(remote ? 0 : 94, count_of(out, "\xff"));
    }
}

TEST_F(DisplayTest, ShowTextFileCentresMarkedLines) {
    show_text_file(file("C.TXT", "\x02title\n").c_str());
    // The LF counts in the width: (80 - 6) / 2 spaces.
    EXPECT_EQ(std::string(37, ' ') + "title\n\r\r\n", harness_output());
}

TEST_F(DisplayTest, LongFileLineComesInTwoPieces) {
    show_text_file(file("L.TXT", std::string(300, 'x') + "\n").c_str());
    const std::string row(79, 'x');
    // The first piece is 254 characters: three rows of 79 and 17 more. The other 46 start a row of
    // their own instead of filling up the 17, as each piece gets its own line end.
    EXPECT_EQ(row + "\r\n" + row + "\r\n" + row + "\r\n" + std::string(17, 'x') + "\r\n" + std::string(46, 'x') +
                  "\n\r\r\n",
              harness_output());
}

// The same waiting space has two effects: show_text_file gives up the whole file and sends only
// the closing line end, while show_file loses "aaaa" and goes on with the next line.
TEST_F(DisplayTest, SpaceStopsTextFileButOnlyShortensARowOfAPagedFile) {
    std::string path = file("S.TXT", "aaaa\nbbbb\ncccc\n");
    harness_keys(" ");
    show_text_file(path.c_str());
    EXPECT_EQ("\r\n", harness_take_output());

    harness_keys(" ");
    show_file(path.c_str());
    EXPECT_EQ("bbbb\n\rcccc\n\r\r\n", harness_take_output());
}

struct PagingCase {
    const char* name;
    int lines_in_file;
    std::vector<std::string> answers;  // one a second, as the prompts come
    int prompts;
};

// Keys typed ahead of a prompt are eaten by the abort check of the output,
// so each answer comes a second after the one before.
void answer_later(const std::vector<std::string>& answers) {
    int64_t ms = 0;
    // The first answer is due at 1000 ms and the second at 2000. The count starts again with each
    // call, so all answers of a test belong in one call.
    for (const std::string& a : answers) harness_key_at(ms += 1000, a);
}

TEST_F(DisplayTest, ShowFilePaging) {
    // With a page of three lines, seven lines ask after the third and the sixth. In the third case
    // x and the function key are passed over and the capital C is taken; two lines never fill a
    // page.
    const PagingCase cases[] = {
        {"continuous", 10, {"c"}, 1},
        {"next page each time", 7, {"n", "N"}, 2},
        {"other keys ignored", 4, {"x" + sysop_fkey(64) + "C"}, 1},
        {"short file", 2, {}, 0},
    };
    for (const PagingCase& c : cases) {
        SetUp();
        call_info.screen_lines = 3;
        std::string text;
        for (int i = 1; i <= c.lines_in_file; ++i) text += "line " + std::to_string(i) + "\n";
        answer_later(c.answers);
        show_file(file("P.TXT", text).c_str());
        std::string out = harness_output();
        EXPECT_EQ(c.prompts, count_of(out, "[C]ontinuous or [N]ext Page: ")) << c.name;
        EXPECT_EQ(c.lines_in_file, count_of(out, "line ")) << c.name;
        EXPECT_FALSE(call_ended) << c.name;
    }
}

TEST_F(DisplayTest, PagingCountsFileLinesNotRows) {
    // Three file lines of two rows each fill a three-line page; the question
    // comes after the third line even though the file ends there.
    call_info.screen_lines = 3;
    const std::string long_line = std::string(100, 'x') + "\n";
    answer_later({"n"});
    show_file(file("W.TXT", long_line + long_line + long_line).c_str());
    const std::string shown = std::string(79, 'x') + "\r\n" + std::string(21, 'x') + "\n\r";
    // The question is 29 characters and the echoed answer one more, hence 30 erasures. The small n
    // is echoed as a capital.
    EXPECT_EQ(shown + shown + shown + "[C]ontinuous or [N]ext Page: N" + repeat("\b \b", 30) + "\r\n",
              harness_output());
}

// A page goes out a line at a time, the rest of a file the caller lets
// run on a buffer at a time (here: at the next wait, after the display).
TEST_F(DisplayTest, PagedTextIsSentAtEachLineEnd) {
    call_info.screen_lines = 2;
    answer_later({"c"});
    show_file(file("S.TXT", "a\nb\nc\nd\n").c_str());
    const std::string page = "a\n\rb\n\r[C]ontinuous or [N]ext Page: ";
    EXPECT_EQ(page + "C" + repeat("\b \b", 30) + "c\n\rd\n\r\r\n", harness_output());
    // Each "a" or "b" line is 3 bytes, so sends fall at 3 and 6, then at the prompt. Lines c and d
    // are in the output but have no send mark, since they still wait in the buffer.
    EXPECT_EQ((std::vector<size_t>{3, 6, page.size()}), fake.sent_at) << "after each line, then at the prompt";
}

TEST_F(DisplayTest, PagePromptIsErased) {
    call_info.screen_lines = 1;
    answer_later({"c"});
    show_file(file("E.TXT", "a\nb\n").c_str());
    // The b starts on the row where the question stood, so too few erasures would leave part of
    // the question before it.
    EXPECT_EQ("a\n\r[C]ontinuous or [N]ext Page: C" + repeat("\b \b", 30) + "b\n\r\r\n", harness_output());
}

TEST_F(DisplayTest, PagePromptColours) {
    call_info.ansi = 1;
    call_info.screen_lines = 1;
    answer_later({"c"});
    show_file(file("A.TXT", "a\n").c_str());
    // The yellow lasts through the answer's echo and the erasing; the normal colour returns before
    // the closing line end.
    EXPECT_EQ("a" SGR_WHITE "\n" SGR_WHITE "\r" SGR_WHITE SGR_WHITE SGR_BOLD_YELLOW "[C]ontinuous or [N]ext Page: C" +
                  repeat("\b \b", 30) + SGR_WHITE "\r" SGR_WHITE "\n",
              harness_output());
}

TEST_F(DisplayTest, MissingFileForPaging) {
    std::string missing = dir + "/GONE.TXT";
    show_file(missing.c_str());
    EXPECT_EQ(missing + " not found!\r\n\r\n", harness_output());
}

// The entry show_random_entry will pick, worked out from the same draw.
int32_t chosen_entry(int32_t count) {
    // The match holds only while show_random_entry seeds from the same now() and uses its first
    // draw, so the clock must not move between the two.
    platform.seed_random(static_cast<unsigned>(platform.now()));
    int32_t r = platform.random15();
    // Multiplying first matters, as r / 32768 alone would be 0. For three entries, a draw of 32767
    // gives 98301 / 32768 = 2, so entry 3; a draw of 0 gives entry 1.
    return count * r / 32768 + 1;
}

TEST_F(DisplayTest, RandomEntry) {
    const std::string entries[] = {"first", "second", "third"};
    int32_t n = chosen_entry(3);
    // Stops the test before a wrong n could index outside the three entries below.
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    EXPECT_EQ(0, show_random_entry(file("G.TXT", "3\nfirst\nsecond\nthird\n").c_str()));
    EXPECT_EQ(entries[n - 1] + "\n\r", harness_output());
}

TEST_F(DisplayTest, RandomEntryOddFiles) {
    // A count of 0 or no number gives the first entry. A file that ends before the chosen entry
    // gives the last line read, which for "5" alone is the count line itself. "mid" with its LF is
    // centred by (80 - 4) / 2 = 38 blanks.
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"zero", "0\nfirst\nsecond\n", "first\n\r"},
        {"no number", "abc\nfirst\nsecond\n", "first\n\r"},
        {"file ends early", "9\nonly\n", "only\n\r"},
        {"no entries", "5\n", "5\n\r"},
        {"centred", "1\n\x02mid\n", std::string(38, ' ') + "mid\n\r"},
    };
    for (const auto& c : cases) {
        SetUp();
        EXPECT_EQ(0, show_random_entry(file("R.TXT", c.text).c_str())) << c.name;
        EXPECT_EQ(c.expected, harness_output()) << c.name;
    }
}

TEST_F(DisplayTest, RandomEntryLongCountLine) {
    // Only four characters are the count; the rest is the first entry.
    int32_t n = chosen_entry(1234);
    show_random_entry(file("R.TXT", "12345\nfoo\n").c_str());
    // Entry 1 is the "5" left over from the count line and entry 2 is "foo"; a draw from 3 to 1234
    // runs off the file's end and stays at "foo".
    EXPECT_EQ(n == 1 ? "5\n\r" : "foo\n\r", harness_output());
}

TEST_F(DisplayTest, RandomEntryFailures) {
    // A missing file is reported by the return value alone, with no "not found!" on the screen.
    EXPECT_EQ(1, show_random_entry((dir + "/NONE.TXT").c_str()));
    EXPECT_EQ("", harness_output());
    call_ended = true;
    // This file does have an entry, so the 1 comes from the ended call.
    EXPECT_EQ(1, show_random_entry(file("G.TXT", "1\nx\n").c_str()));
}

TEST_F(DisplayTest, DeleteChars) {
    // A count that reaches past the end removes just what is there, and a position at the
    // terminator changes nothing.
    struct Case {
        const char* text;
        int pos, count;
        const char* expected;
    } cases[] = {
        {"abcdef", 0, 3, "def"}, {"abcdef", 2, 0, "abcdef"}, {"abcdef", 4, 9, "abcd"},
        {"abcdef", 5, 1, "abcde"}, {"abc", 3, 1, "abc"},     {"", 0, 1, ""},
    };
    for (const auto& c : cases) {
        char buf[16];
        std::strcpy(buf, c.text);
        delete_chars(buf, c.pos, c.count);
        EXPECT_STREQ(c.expected, buf) << c.text << " " << c.pos << " " << c.count;
    }
}

}  // namespace
