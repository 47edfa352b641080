// Chat mode: the banner and closing lines around the interrupted screen
// line, the line editor's keys, the word carried from a full line, the
// ways chat ends, the time given back, and random keys on every width.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board/call_info.h"
#include "support/colours.h"
#include "support/fake_platform.h"
#include "support/harness.h"
#include "support/sim_uart.h"
#include "term/chat.h"
#include "term/keys.h"
#include "term/output.h"

namespace {

// Feeds scripted keys to chat on a fake clock and compares the echo, the carried word and the time
// left. Tests take one of two routes: read_line() calls chat_input_line() for a single line, while
// keys that begin with F10 go through get_key(), which runs a chat and answers 2 when it is over.
// Chat keeps its state in globals such as chat_active, chat_carry and call_info, so loops call
// SetUp() again where one case could disturb the next. Times given to harness_key_at() are
// milliseconds; harness_now() and seconds_left count seconds.
const std::string F10 = std::string("\0", 1) + "D";  // scan code 68

class Chat : public ::testing::Test {
protected:
    // Also called from inside tests to start a case afresh. Each call makes a new temporary
    // directory for the log and puts 3600 seconds back on the clock, which the expected times
    // build on.
    void SetUp() override {
        harness_reset();
        call_info.screen_width = 80;
        call_info.screen_lines = 24;
        call_info.remote = 1;
        call_info.seconds_left = 3600;
        call_info.logon_time = 14 * 3600;  // the fake clock's start
        std::strcpy(call_info.sysop_name, "Kirsten");
        log_path = make_temp_dir() + "/SYSOP.LOG";
        std::snprintf(call_info.sysop_log_path, sizeof call_info.sysop_log_path, "%s",
                      log_path.c_str());
    }

    // One chat line read directly, as chat does, with the line's echo.
    std::string read_line(const std::string& keys) {
        // Keys the line does not use stay queued for the next call, which the tests of full lines
        // rely on. chat_active is set by hand because no F10 opened a chat, and old output is
        // dropped so that harness_output() holds this line's echo alone.
        harness_keys(keys);
        chat_active = true;
        harness_take_output();
        chat_input_line(line, chat_key_source());
        return line;
    }

    char line[256];
    std::string log_path;
};

// n must not be negative, as the cast would turn it into a huge length. Zero gives an empty
// string, which the carry test uses for a line that ends in its space.
std::string rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

TEST_F(Chat, BannerClosingAndTheInterruptedLineWithAnsi) {
    call_info.ansi = 1;
    // Gives chat a line to interrupt. Its first output is dropped, so the "Your choice? " at the
    // end of the expected text can only be chat writing it again.
    door_write("Your choice? ");
    harness_take_output();
    harness_keys(F10 + "hi\r/quitchat\r");
    EXPECT_EQ(get_key(), 2);

    const std::string nl = "\r" SGR_WHITE "\n";
    const std::string expected = nl + nl +
                                 SGR_BOLD_WHITE "Chat Mode Engaged - " SGR_BOLD_YELLOW "Kirsten" SGR_BOLD_WHITE
                                 " is here." SGR_WHITE +
                                 nl + nl + nl + "hi" + nl + "/quitchat" + nl +
                                 SGR_BOLD_WHITE "Chat Mode Disengaged." SGR_WHITE + nl + nl +
                                 "Your choice? ";
    EXPECT_EQ(harness_output(), expected);
    EXPECT_STREQ(line_copy, "Your choice? ");
    EXPECT_FALSE(chat_active);
    EXPECT_DOUBLE_EQ(call_info.seconds_left, 3604);  // the 4-second wait
}

// The second F10 closes the chat at once. An empty name leaves two spaces before "is", and as no
// line was interrupted, nothing follows the closing lines.
TEST_F(Chat, PlainBannerWithoutSysopName) {
    call_info.sysop_name[0] = '\0';
    harness_keys(F10 + F10);
    EXPECT_EQ(get_key(), 2);
    EXPECT_EQ(harness_output(),
              "\r\n\r\nChat Mode Engaged -  is here.\r\n\r\n\r\n"
              "\r\nChat Mode Disengaged.\r\n\r\n");
}

TEST_F(Chat, EditingKeys) {
    struct Case {
        const char* name;
        std::string keys;
        std::string line;
        std::string echo;
    };
    const std::string rub = "\b \b";
    const Case cases[] = {
        {"backspace", "abc\b\r", "ab", "abc" + rub + "\r\n"},
        {"backspace on empty", "\b\b\r", "", "\r\n"},
        {"tab at 0", "\t\r", "    ", "    \r\n"},
        {"tab at 5", "abcde\t\r", "abcde   ", "abcde   \r\n"},
        {"tab at 4", "abcd\t|\r", "abcd    |", "abcd    |\r\n"},
        {"ctrl-w two words", "ab cd\x17\r", "ab", "ab cd" + rub + rub + rub + "\r\n"},
        {"ctrl-w after a space", "ab \x17\r", "ab", "ab " + rub + "\r\n"},
        {"ctrl-w one word", "abc\x17\r", "", "abc" + rub + rub + rub + "\r\n"},
        {"ctrl-w on empty", "\x17\r", "", "\r\n"},
        {"ctrl-x", "abc\x18x\r", "x", "abc" + rub + rub + rub + "x\r\n"},
        {"control keys ignored", "a\x01\x02\x03\x07\n\x1b\x1f" "b\r", "ab", "ab\r\n"},
        {"sysop key gives 0, ignored", "a" + std::string("\0@", 2) + "b\r", "ab", "ab\r\n"},
        // Kept in the line; a remote caller's echo has 0xFF as a blank.
        {"high bytes kept", "\x80\xe9\xff\r", "\x80\xe9\xff", "\x80\xe9 \r\n"},
        {"DEL erases like backspace", "abc\x7f\x7f" "d\r", "ad", "abc" + rub + rub + "d\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_line(c.keys), c.line);
        EXPECT_EQ(harness_output(), c.echo);
        EXPECT_TRUE(chat_active);
    }
}

TEST_F(Chat, LineFillsAtWidthLessOne) {
    // Width 10: nine characters end the line; the rest starts the next.
    call_info.screen_width = 10;
    EXPECT_EQ(read_line("abcdefghijkl\r"), "abcdefghi");
    EXPECT_EQ(harness_output(), "abcdefghi\r\n");
    // No new keys are needed: "jkl" and its Enter were still queued from the first call.
    EXPECT_EQ(read_line(""), "jkl");

    // A Tab that would reach the limit is ignored.
    EXPECT_EQ(read_line("abcdefg\t\r"), "abcdefg ");
    // From 8 characters the tab would go to 12, past the limit of 9. It is dropped, and the i
    // becomes the ninth character, which ends the line without Enter.
    EXPECT_EQ(read_line("abcdefgh\ti"), "abcdefghi");
    EXPECT_EQ(harness_output(), "abcdefghi\r\n");

    // Width 9: a Tab at 5 would fill the line exactly; it is not shorter
    // than the limit then, so it is ignored too.
    call_info.screen_width = 9;
    EXPECT_EQ(read_line("abcde\tf\r"), "abcdef");
    EXPECT_EQ(harness_output(), "abcdef\r\n");
}

TEST_F(Chat, WidthsBelowTwoCountAsEightyAndWideScreensFitTheBuffer) {
    struct Case {
        int16_t width;
        size_t holds;
    };
    // A line holds one character less than the width, with 254 as the most, so width 1000 gives
    // the same as 255. The 400 keys exceed every limit, and without a space there is no word to
    // carry.
    const Case cases[] = {{0, 79}, {1, 79}, {-4, 79}, {2, 1}, {3, 2}, {255, 254}, {1000, 254}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SetUp();
        call_info.screen_width = c.width;
        EXPECT_EQ(read_line(rep('x', 400)).size(), c.holds);
        EXPECT_EQ(chat_carry[0], '\0');
    }
}

TEST_F(Chat, LastWordCarriedWhenItsSpaceIsInTheSecondHalf) {
    struct Case {
        int space_at;  // in a full 79-character line
        bool carried;
    };
    // The 79 characters are the first part, a space and 78 - space_at letters. A space at 40 is
    // the first that lets the word go, at 39 it is too early, and at 78 no word follows it.
    for (Case c : {Case{40, true}, Case{39, false}, Case{60, true}, Case{77, true}, Case{78, false}}) {
        SCOPED_TRACE(c.space_at);
        SetUp();
        const std::string first = rep('a', c.space_at);
        const std::string word = rep('b', 78 - c.space_at);
        const std::string got = read_line(first + " " + word);
        const std::string typed = first + " " + word;
        if (c.carried) {
            // The space is wiped along with the word. With the space at 40 the word has 38
            // letters, so 39 backspaces and 39 blanks are expected before the line end.
            const int n = 79 - c.space_at;
            EXPECT_EQ(got, first);
            EXPECT_EQ(chat_carry, word);
            EXPECT_EQ(harness_output(), typed + rep('\b', n) + rep(' ', n) + "\r\n");
            // The next line starts with the carried word and goes on after it.
            EXPECT_EQ(read_line("c\r"), word + "c");
            EXPECT_EQ(harness_output(), word + "c\r\n");
            EXPECT_EQ(chat_carry[0], '\0');
        } else {
            EXPECT_EQ(got, typed);
            EXPECT_EQ(chat_carry[0], '\0');
            EXPECT_EQ(harness_output(), typed + "\r\n");
        }
    }
}

TEST_F(Chat, WordLongerThanTheCarryStaysOnItsLine) {
    // 254 characters: a last word of 90 starting in the second half.
    call_info.screen_width = 255;
    // 163 + 1 + 90 makes exactly the 254 characters that fill the line, as does 173 + 1 + 80
    // below. The carry has to be empty after the first line, or its word would begin the second.
    const std::string typed = rep('a', 163) + " " + rep('b', 90);
    EXPECT_EQ(read_line(typed), typed);
    EXPECT_EQ(chat_carry[0], '\0');
    // One of exactly 80 is carried.
    const std::string fits = rep('a', 173) + " " + rep('b', 80);
    EXPECT_EQ(read_line(fits), rep('a', 173));
    EXPECT_EQ(chat_carry, rep('b', 80));
}

TEST_F(Chat, QuitChat) {
    struct Case {
        const char* name;
        std::string typed;
        bool ends;
    };
    const Case cases[] = {
        {"capitals", "/QUITCHAT\r", true},
        {"mixed case", "/QuitChat\r", true},
        {"corrected with backspace", "/quitchatt\b\r", true},
        {"trailing space", "/quitchat \r", false},
        {"longer", "/quitchats\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        harness_keys(F10 + c.typed);
        // Text that does not end chat would leave it waiting for the inactivity timeout, which
        // ends the call. F10 at 60 seconds closes it instead, so the two outcomes differ in
        // length: 4 seconds against 60.
        if (!c.ends) harness_key_at(60000, F10);
        const int64_t start = harness_now();
        EXPECT_EQ(get_key(), 2);
        EXPECT_EQ(harness_now() - start, c.ends ? 4 : 60);
        EXPECT_FALSE(chat_active);
        EXPECT_FALSE(call_ended);
    }
}

TEST_F(Chat, KeyWithinFourSecondsOfQuitKeepsChatGoing) {
    // /quitchat is entered at 0, and the "ok" at 3.9 seconds falls inside the 4-second wait and
    // cancels the quit. Chat then lasts until F10 at 20 seconds, so 20 are given back.
    harness_keys(F10 + "/quitchat\r");
    harness_key_at(3900, "ok\r");
    harness_key_at(20000, F10);
    EXPECT_EQ(get_key(), 2);
    const std::string out = harness_output();
    EXPECT_NE(out.find("/quitchat\r\nok\r\n\r\nChat Mode Disengaged."), std::string::npos) << out;
    EXPECT_DOUBLE_EQ(call_info.seconds_left, 3620);
}

TEST_F(Chat, ChatTimeIsGivenBackHoweverItEnds) {
    // Setting the calendar an hour either way during chat changes nothing:
    // the chat took 95 seconds.
    for (int64_t step : {0, 3600, -3600}) {
        for (const std::string& ending : {F10, std::string("/quitchat\r")}) {
            SCOPED_TRACE(testing::Message() << ending << ", calendar set by " << step << " s");
            SetUp();
            const int at = ending == F10 ? 95000 : 91000;
            if (step != 0) harness_step_calendar(50000, step);
            harness_keys(F10);
            harness_key_at(30000, "hello\r");
            harness_key_at(at, ending);
            harness_key_at(100000, "y");
            EXPECT_EQ(get_key(), 2);
            EXPECT_DOUBLE_EQ(call_info.seconds_left, 3600 + 95);
        }
    }
}

TEST_F(Chat, TimeDoesNotRunOutDuringChat) {
    // 60 seconds left and a chat of 95: nothing expires while chat runs, and
    // the chat's time comes back before the time is checked again.
    for (const std::string& ending : {F10, std::string("/quitchat\r")}) {
        // The trace shows 2 for F10 and 10 for /quitchat with its Enter.
        SCOPED_TRACE(ending.size());
        SetUp();
        call_info.seconds_left = 60;
        harness_keys(F10);
        harness_key_at(70000, "still here\r");
        harness_key_at(ending == F10 ? 95000 : 91000, ending);
        EXPECT_EQ(get_key(), 2);
        EXPECT_FALSE(call_ended);
        EXPECT_DOUBLE_EQ(call_info.seconds_left, 60 + 95);
        EXPECT_EQ(harness_output().find("Time Expired."), std::string::npos);
    }

    // F7 during chat: the time taken is gone once chat is over.
    SetUp();
    call_info.seconds_left = 200;
    // The expiry waits for the chat: the line typed after F7 is still taken, and the closing lines
    // come before "Time Expired."
    harness_keys(F10 + std::string("\0A", 2) + "still here\r");
    harness_key_at(10000, F10);
    EXPECT_EQ(get_key(), 2);
    EXPECT_TRUE(call_ended);
    const std::string out = harness_output();
    EXPECT_NE(out.find("still here\r\n\r\nChat Mode Disengaged.\r\n\r\n\r\nTime Expired.\r\n"),
              std::string::npos)
        << out;
}

TEST_F(Chat, F10MidWordKeepsTheCarryForTheNextChat) {
    harness_keys(F10 + "hello wor" + F10);
    EXPECT_EQ(get_key(), 2);
    // The unfinished word moves to the carry and is wiped from the screen with its space, four
    // columns in all. Both sides here are C strings, so EXPECT_STREQ is needed to compare the text
    // and not the addresses.
    EXPECT_STREQ(chat_carry, "wor");
    EXPECT_NE(harness_take_output().find("hello wor\b\b\b\b    \r\nChat Mode Disengaged."),
              std::string::npos);

    harness_keys(F10 + "ld\r" + F10);
    EXPECT_EQ(get_key(), 2);
    // The new chat writes the carried "wor" first and the typed "ld" joins it, giving one whole
    // word on the line.
    EXPECT_NE(harness_output().find("is here.\r\n\r\n\r\nworld\r\n"), std::string::npos);
    EXPECT_EQ(chat_carry[0], '\0');
}

TEST_F(Chat, IdleChatTimesOutAndHangsUp) {
    door_write("[PAUSE]");
    harness_keys(F10 + "anyone?");
    EXPECT_EQ(get_key(), 2);
    EXPECT_TRUE(call_ended);
    EXPECT_FALSE(chat_active);
    const std::string out = harness_output();
    EXPECT_NE(out.find("anyone?\a\r\nCall back when you are there.\r\n"), std::string::npos);
    EXPECT_EQ(out.find("Disengaged"), std::string::npos);  // dropped: the call is over
    EXPECT_EQ(sim_uart.sent, "");  // the drop file never set up a port here
    // With no port set up, the hang-up command goes to the console and the simulated port stays
    // empty.
    EXPECT_EQ(harness_console(), "ATH\r\n");
    EXPECT_EQ(read_file(log_path), "\r\n!-! Timeout !-!");
    // The chat's length is added even though the call has ended, here the 181 seconds until the
    // timeout took effect.
    EXPECT_DOUBLE_EQ(call_info.seconds_left, 3600 + 181);
}

// A terminal's cursor column after the chat echo, to see that no echoed
// line ever runs past the chat line's limit.
size_t widest_echo(const std::string& out) {
    // The bytes are read as unsigned so that those from 0x80 up count as a column; as signed
    // values they would fall below 32. Rubbing out with "\b \b" at column 3 goes to 2, 3 and 2, so
    // it does not raise the widest.
    size_t col = 0, widest = 0;
    for (unsigned char c : out) {
        if (c == '\r')
            col = 0;
        else if (c == '\b')
            col = col > 0 ? col - 1 : 0;
        else if (c >= 32)
            widest = std::max(widest, ++col);
    }
    return widest;
}

// Keys of every value, long runs without Enter, 300-character stretches
// and sysop keys (F10 among them) in the middle of words.
std::string random_keys(unsigned& seed, size_t n) {
    // The seed is the caller's and moves on with every call, so each width gets other keys while
    // every run of the test repeats the same ones. Unsigned arithmetic wraps by definition, and
    // the result lies between 0 and 32767.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::string keys;
    // The string can pass n by up to 299 characters, when a run of 300 starts just below it.
    while (keys.size() < n) {
        unsigned pick = next() % 16;
        if (pick == 0) {
            keys += rep(static_cast<char>('a' + next() % 26), 300);
        } else if (pick == 1) {
            keys += '\0';
            // At least one sysop key in four is F10, so chats are opened and closed often, in the
            // middle of words too.
            keys += static_cast<char>(next() % 4 == 0 ? 68 : next() % 256);
        } else if (pick == 2) {
            keys += ' ';
        } else {
            keys += static_cast<char>(next() % 256);
        }
    }
    return keys;
}

TEST_F(Chat, RandomKeysNeverOverrunOnAnyWidth) {
    unsigned seed = 2026;
    for (int width = 2; width <= 255; ++width) {
        SCOPED_TRACE(width);
        SetUp();
        call_info.screen_width = static_cast<int16_t>(width);
        const size_t limit = static_cast<size_t>(width - 1);
        harness_keys(random_keys(seed, 1500));
        // Once the keys run out the caller hangs up. That sets call_ended, which is what ends the
        // loop below.
        harness_hangup_when_done();
        // Exactly the line's 256 bytes, so any overrun is caught.
        std::unique_ptr<char[]> buf(new char[256]);
        int lines = 0;
        while (!call_ended) {
            // At most 1799 keys are queued for a width, so even at width 2, where one character
            // fills a line, 5000 lines mean that keys are no longer being used up.
            ASSERT_LT(++lines, 5000) << "chat lines stopped taking keys";
            // Set again for each line because an F10 among the random keys ends chat.
            chat_active = true;
            harness_take_output();
            chat_input_line(buf.get(), chat_key_source());
            ASSERT_LE(std::strlen(buf.get()), limit);
            ASSERT_LE(std::strlen(chat_carry), 80u);
            ASSERT_LE(widest_echo(harness_output()), limit);
        }
    }
}

TEST_F(Chat, RandomKeysThroughWholeChats) {
    unsigned seed = 7;
    for (int width : {2, 3, 17, 80, 161, 162, 163, 200, 255}) {
        SCOPED_TRACE(width);
        SetUp();
        call_info.screen_width = static_cast<int16_t>(width);
        harness_keys(F10 + random_keys(seed, 4000));
        harness_hangup_when_done();
        int rounds = 0;
        // F10 keys in the stream close and reopen chat, and outside it get_key() returns ordinary
        // keys, so the loop passes through both states until the hang-up. The bound on rounds is
        // more than twice the at most 4301 characters queued.
        while (!call_ended) {
            ASSERT_LT(++rounds, 10000);
            get_key();
            ASSERT_LE(std::strlen(chat_carry), 80u);
        }
        // The hang-up may come in the middle of a chat, and the flag must be cleared then as well.
        EXPECT_FALSE(chat_active);
    }
}

}  // namespace
