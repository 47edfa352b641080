// The question forms: the keys they take, what they echo, and how they end
// when the call ends.
#include <cstring>

#include "term/keys.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term_test.h"

namespace {

class PromptsTest : public TermTest {};

// Keys outside the set, here x and 1, are dropped without an echo. A letter is matched whatever
// its case, so b comes back and is echoed as B, followed by the line end.
TEST_F(PromptsTest, GetOneOfTakesOnlyKeysOfTheSet) {
    harness_keys("x1b");
    EXPECT_EQ('B', get_one_of("ABQ"));
    EXPECT_EQ("B\r\n", harness_take_output());
    // A sysop key that was already waiting (value 0) is not a choice.
    harness_keys(sysop_fkey(64) + "q");
    EXPECT_EQ('Q', get_one_of("ABQ"));
    EXPECT_EQ("Q\r\n", harness_take_output());
}

// No keys are queued, so the call ends inside the first wait. The second call needs the call_ended
// that the first one left behind, so the two cannot change places.
TEST_F(PromptsTest, GetOneOfWhenTheCallEnds) {
    // Ending while it waits: the first key of the set.
    EXPECT_EQ('A', get_one_of("ABQ"));
    EXPECT_TRUE(call_ended);
    // Already ended: no key at all.
    EXPECT_EQ(0, get_one_of("ABQ"));
}

struct YesNoCase {
    bool no_first;  // no_yes instead of yes_no
    std::string typed;
    bool result;
    const char* shown;
};

TEST_F(PromptsTest, YesNoAnswers) {
    // The result tells whether the non-default answer was given. For no_yes true means No, so
    // Enter and Y both give false while "Yes" is echoed.
    const YesNoCase cases[] = {
        {false, "\r", false, "No"},  {false, "y", true, "Yes"},  {false, "xN", false, "No"},
        {true, "\r", false, "Yes"},  {true, "n", true, "No"},    {true, "qY", false, "Yes"},
        {false, "", false, "No"},    {true, "", false, "Yes"},  // the call ends while waiting
    };
    for (const YesNoCase& c : cases) {
        // SetUp also puts ansi back to 0, so ansi has to be set after it in each row.
        SetUp();
        call_info.ansi = 1;
        harness_keys(c.typed);
        bool got = c.no_first ? no_yes() : yes_no();
        EXPECT_EQ(c.result, got) << c.typed;
        // White is sent again before the CR and before the LF, so both stand between colour
        // sequences in the expected bytes.
        std::string expected = c.typed.empty() ? "" : SGR_BOLD_CYAN + std::string(c.shown) + SGR_WHITE "\r" SGR_WHITE "\n";
        std::string out = harness_output();
        // With no key the timeout lines come first and the answer is dropped.
        if (c.typed.empty())
            EXPECT_EQ(std::string::npos, out.find(c.shown)) << c.typed;
        else
            EXPECT_EQ(expected, out) << c.typed;
    }
}

TEST_F(PromptsTest, AskYesNoPromptsInGreen) {
    call_info.ansi = 1;
    harness_keys("y");
    EXPECT_TRUE(ask_yes_no("More? "));
    EXPECT_EQ(SGR_GREEN "More? " SGR_BOLD_CYAN "Yes" SGR_WHITE "\r" SGR_WHITE "\n", harness_output());
}

// Only the space among these keys brings up the question; "a" or no key at all leaves the flag at
// 0. Enter at the question counts as yes, and the result is both returned and stored in the flag.
TEST_F(PromptsTest, ConfirmAbort) {
    struct Case {
        std::string typed;
        int flag;
        bool asked;
    } cases[] = {{" \r", 1, true}, {" N", 0, true}, {" y", 1, true}, {"a", 0, false}, {"", 0, false}};
    for (const Case& c : cases) {
        SetUp();
        harness_keys(c.typed);
        int flag = 0;
        EXPECT_EQ(c.flag, confirm_abort(flag)) << c.typed;
        EXPECT_EQ(c.flag, flag);
        // A find result of 0 means the question opens the output. A missing question gives npos,
        // which compares as false.
        EXPECT_EQ(c.asked, harness_output().find("Do you wish to abort listing? ") == 0) << c.typed;
    }
}

TEST_F(PromptsTest, ContinueOrQuit) {
    // The prompt with its trailing space takes 22 columns and the echoed key one more, so 23
    // columns are rubbed out.
    const std::string erase = repeat("\b \b", 23);
    harness_keys("xq");
    int quit = 0;
    EXPECT_EQ(1, continue_or_quit(quit));
    EXPECT_EQ("[C]ontinue or [Q]uit: Q" + erase, harness_take_output());
    harness_keys(sysop_fkey(64) + "c");  // 0 is not Continue here
    EXPECT_EQ(0, continue_or_quit(quit));
    EXPECT_EQ("[C]ontinue or [Q]uit: C" + erase, harness_take_output());
    // An ended call answers Continue at once, whatever the flag held.
    call_ended = true;
    // The waiting q would give 1 and an echo if it were read, so a result of 0 with no output
    // shows that it was left alone.
    harness_keys("q");
    quit = 1;
    EXPECT_EQ(0, continue_or_quit(quit));
    EXPECT_EQ(0, quit);
    EXPECT_EQ("", harness_output());
}

TEST_F(PromptsTest, PromptColours) {
    call_info.ansi = 1;
    harness_keys("q");
    int quit = 0;
    continue_or_quit(quit);
    // The erasing is done in the prompt's own colour, and white comes back only after it.
    EXPECT_EQ(SGR_BOLD_YELLOW "[C]ontinue or [Q]uit: Q" + repeat("\b \b", 23) + SGR_WHITE, harness_take_output());

    harness_keys(" \r");
    int flag = 0;
    EXPECT_EQ(1, confirm_abort(flag));
    EXPECT_EQ(SGR_BOLD_RED "Do you wish to abort listing? " SGR_BOLD_CYAN "Yes" SGR_WHITE "\r" SGR_WHITE "\n",
              harness_take_output());
}

// The key is taken but not echoed, so just the seven columns of "[PAUSE]" are erased. Without ANSI
// that is done by backspaces, with it by moving left 7, writing seven spaces and moving left 7
// again.
TEST_F(PromptsTest, PausePrompt) {
    harness_keys("z");
    pause_prompt();
    EXPECT_EQ("[PAUSE]" + repeat("\b \b", 7), harness_take_output());
    EXPECT_FALSE(key_waiting());

    call_info.ansi = 1;
    harness_keys("z");
    pause_prompt();
    EXPECT_EQ(SGR_BOLD_MAGENTA "[PAUSE]" SGR_WHITE "\x1b[7D       \x1b[7D", harness_take_output());
}

// max_len counts characters without the terminator, so the buffer needs one byte more.
struct LineCase {
    const char* name;
    int max_len;
    bool upper;
    std::string typed;
    const char* stored;
    std::string echoed;
};

TEST_F(PromptsTest, InputLineEditing) {
    // In the "full then backspace" row c is refused at two characters, the backspace removes b and
    // d then fits, giving "ad". In the "backspace" row the first one meets an empty line and
    // echoes nothing, and the closing 0x0E ends the line as Enter does.
    const LineCase cases[] = {
        {"limit", 3, false, "1234\r", "123", "123\r\n"},
        {"upper", 8, true, "ab\r", "AB", "AB\r\n"},
        {"ctrl-x", 8, false, "abc\x18" "d\r", "d", "abc" + repeat("\b \b", 3) + "d\r\n"},
        {"empty", 8, false, "\r", "", "\r\n"},
        {"backspace", 8, false, "\bab\b\bc\x0e", "c", "ab\b \b\b \bc\r\n"},
        {"ignored keys", 8, false, "a\x07\xe9\x02" + sysop_fkey(64) + "b\r", "ab", "ab\r\n"},
        {"DEL erases like backspace", 11, false, "Board Rulez\x7fs\r", "Board Rules", "Board Rulez\b \bs\r\n"},
        {"full then backspace", 2, false, "abc\bd\r", "ad", "ab\b \bd\r\n"},
    };
    for (const LineCase& c : cases) {
        SetUp();
        harness_keys(c.typed);
        char buf[81];
        // The fill makes a missing terminator show, since the stored text would run on into the
        // z's.
        std::memset(buf, 'z', sizeof buf);
        EXPECT_EQ(buf, input_line(buf, c.max_len, c.upper, true)) << c.name;
        EXPECT_STREQ(c.stored, buf) << c.name;
        EXPECT_EQ(c.echoed, harness_output()) << c.name;
        EXPECT_FALSE(call_ended) << c.name;
    }
}

TEST_F(PromptsTest, InputLineWithoutLineEnd) {
    harness_keys("ok\r");
    char buf[9];
    input_line(buf, 8, false, false);
    // With the last argument false, Enter ends the input but no CR LF is echoed.
    EXPECT_EQ("ok", harness_output());
}

TEST_F(PromptsTest, InputLineTimeLimit) {
    // A key every 100 seconds: the fourth (past 300 seconds) still counts,
    // then the call ends without a word.
    harness_key_at(100000, "a");
    harness_key_at(200000, "b");
    harness_key_at(300000, "c");
    harness_key_at(400000, "d");
    harness_key_at(500000, "e");
    char buf[9];
    // At 300 seconds the limit is not yet passed, so d at 400 is still stored and e at 500 is
    // never read. The output has one bell ahead of each key and no line end.
    input_line(buf, 8, false, true);
    EXPECT_STREQ("abcd", buf);
    EXPECT_TRUE(call_ended);
    EXPECT_EQ("\aa\ab\ac\ad", harness_output());

    // No key starts the limit again, Ctrl-A included.
    SetUp();
    harness_key_at(100000, "a");
    harness_key_at(200000, "b");
    harness_key_at(250000, "\x01");
    harness_key_at(299000, "\x01");
    harness_key_at(350000, "c");
    harness_key_at(450000, "d");
    harness_key_at(500000, "\r");
    // The limit still counts from the start, so c at 350 seconds is the last key taken. Had the
    // Ctrl-A at 299 restarted it, d and Enter would have been accepted too.
    input_line(buf, 8, false, true);
    EXPECT_STREQ("abc", buf);
    EXPECT_TRUE(call_ended);
}

}  // namespace
