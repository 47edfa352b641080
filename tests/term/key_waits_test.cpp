// The caller's time at every key wait: whatever keys come, a prompt,
// pause, line input or listing ends with "Time Expired." once the time is
// up, the sysop's time keys still move that moment, and an arrow or
// function key ends a pause but is no answer anywhere else.
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "support/fake_platform.h"
#include "term/display.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term_test.h"

namespace {

class KeyWaitsTest : public TermTest {
protected:
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // A text file of n numbered lines in a directory of the test's own.
    std::string text_file(int n) {
        if (dir_.empty()) dir_ = make_temp_dir();
        std::string text;
        for (int i = 1; i <= n; ++i) text += "Line " + std::to_string(i) + "\r\n";
        write_file(dir_ + "/TEXT.TXT", text);
        return dir_ + "/TEXT.TXT";
    }
    std::string dir_;
};

// Keys every 40 seconds from the start for as long as the caller would
// like to stay (a quarter of an hour); other keys at their moments between
// them.  The script is played in order, so it is laid out in order.
void keys_every_40_seconds(const std::string& key, std::vector<std::pair<int64_t, std::string>> others = {}) {
    for (int64_t at = 40000; at <= 15 * 60000; at += 40000) {
        for (auto& o : others)
            if (!o.second.empty() && o.first < at) {
                harness_key_at(o.first, o.second);
                o.second.clear();
            }
        harness_key_at(at, key);
    }
}

TEST_F(KeyWaitsTest, EveryKindOfWaitEndsWithTheCallersTime) {
    struct Case {
        const char* name;
        double seconds_left;
        const char* first;  // typed at once
        const char* key;    // pressed every 40 s; nullptr: none
        std::function<void()> wait;
    };
    char line[81];
    int flag = 0;
    const Case cases[] = {
        {"one of a set", 600, "", "x", [] { get_one_of("ABQ"); }},
        {"yes or no", 600, "", "x", [] { yes_no(); }},
        {"no or yes", 600, "", "x", [] { no_yes(); }},
        {"continue or quit", 600, "", "x", [&] { continue_or_quit(flag); }},
        {"abort the listing?", 600, " ", "x", [&] {
             flag = 0;
             confirm_abort(flag);
         }},
        // Any key ends these, so the caller sits still: the time comes
        // before the idle time-out.
        {"pause", 100, "", nullptr, [] { pause_prompt(); }},
        {"pause in a listing", 100, "P", nullptr, [&] { show_text_file(text_file(3).c_str()); }},
        // Control keys keep neither the line nor the call going.
        {"line input", 200, "", "\x01", [&] { input_line(line, 80, false, true); }},
        {"page prompt", 600, "", "x", [&] { show_file(text_file(30).c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        call_info.seconds_left = c.seconds_left;
        harness_keys(c.first);
        if (c.key) keys_every_40_seconds(c.key);
        const int64_t start = harness_now();
        c.wait();
        EXPECT_TRUE(call_ended);
        EXPECT_EQ(static_cast<int64_t>(c.seconds_left) + 1, harness_now() - start) << "ends as the time runs out";
        const std::string out = harness_output();
        const std::string expired = "\r\nTime Expired.\r\n";
        ASSERT_GE(out.size(), expired.size()) << out;
        EXPECT_EQ(expired, out.substr(out.size() - expired.size())) << out;
        EXPECT_EQ(std::string::npos, out.find("Call back when you are there."));
    }
}

// A listing that streams past the caller's time, with no key pressed:
// plain lines and wrapped ones alike stop at the next row with "Time
// Expired.", as a prompt would, and the rest of the text never goes out.
TEST_F(KeyWaitsTest, TimeRunningOutEndsAStreamingListing) {
    for (int width : {80, 10}) {
        SCOPED_TRACE(width == 80 ? "plain lines" : "wrapped lines");
        SetUp();
        call_info.screen_width = static_cast<int16_t>(width);
        call_info.seconds_left = 30;
        fake.write_us_per_byte = 100;  // 10,000 bytes a second: 45 s of text
        const int64_t start = harness_now();
        show_text_file(text_file(40000).c_str());
        EXPECT_TRUE(call_ended);
        EXPECT_LE(harness_now() - start, 32) << "ends within a row or two of the time";
        const std::string out = harness_output();
        const std::string expired = "\r\nTime Expired.\r\n";
        ASSERT_GE(out.size(), expired.size());
        EXPECT_EQ(expired, out.substr(out.size() - expired.size()));
        EXPECT_EQ(std::string::npos, out.find("Line 40000")) << "the listing ran to its end";
    }
}

TEST_F(KeyWaitsTest, TheSysopsTimeKeysMoveTheEndOfTheWait) {
    const int64_t start = harness_now();
    call_info.seconds_left = 100;
    keys_every_40_seconds("x", {{50000, sysop_fkey(66)}});  // F8: five minutes more
    get_one_of("ABQ");
    EXPECT_TRUE(call_ended);
    EXPECT_EQ(401, harness_now() - start);

    SetUp();
    const int64_t again = harness_now();
    call_info.seconds_left = 400;
    harness_key_at(20000, sysop_fkey(65));  // F7: five minutes less, 100 s in all
    harness_key_at(30000, "x");
    harness_key_at(90000, "a");
    EXPECT_EQ('A', get_one_of("ABQ")) << "the wait goes on with 10 s left";
    EXPECT_FALSE(call_ended);
    EXPECT_EQ(90, harness_now() - again);
    harness_key_at(20000, "b");
    EXPECT_EQ('A', get_one_of("ABQ")) << "the time is up: the set's first key";
    EXPECT_EQ(101, harness_now() - again);
    EXPECT_NE(std::string::npos, harness_output().find("A\r\n\r\nTime Expired.\r\n"));
}

TEST_F(KeyWaitsTest, AnArrowOrFunctionKeyEndsAPauseAndNothingElse) {
    // At [PAUSE] and in a listing's pause: the sequence is the key.
    const int64_t start = harness_now();
    harness_sequence_at(5000);
    pause_prompt();
    EXPECT_EQ(5, harness_now() - start);
    EXPECT_EQ("[PAUSE]" + repeat("\b \b", 7), harness_take_output());
    EXPECT_FALSE(call_ended);

    harness_keys("P");
    harness_sequence_at(3000);
    int flag = 0;
    check_abort(flag);
    EXPECT_EQ(0, flag);
    EXPECT_EQ(8, harness_now() - start);

    // Typed during a listing it is neither an abort nor a wait.
    harness_sequence_at(0);
    check_abort(flag);
    EXPECT_EQ(0, flag);
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(8, harness_now() - start);

    // At a prompt it is dropped, and the idle clock runs on as if no key
    // had come: the time-out at 180 s, not 180 s after the arrow.
    SetUp();
    const int64_t wait = harness_now();
    harness_sequence_at(100000);
    harness_sequence_at(170000);
    EXPECT_EQ('A', get_one_of("ABQ"));
    EXPECT_TRUE(call_ended);
    EXPECT_EQ(181, harness_now() - wait);
    EXPECT_NE(std::string::npos, harness_output().find("Call back when you are there."));

    // Line input and yes/no take no character from it.
    SetUp();
    harness_sequence_at(1000);
    harness_key_at(2000, "a");
    harness_sequence_at(3000);
    harness_key_at(4000, "\r");
    char line[9];
    input_line(line, 8, false, true);
    EXPECT_STREQ("a", line);
    harness_sequence_at(1000);
    harness_key_at(2000, "n");
    EXPECT_FALSE(yes_no());
    EXPECT_EQ("a\r\nNo\r\n", harness_output());
}

}  // namespace
