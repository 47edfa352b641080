// Key input: the bell and the inactivity timeout in virtual time, the
// sysop's function keys, hang-up, and pause/abort during long output.
#include "support/fake_platform.h"
#include "term/keys.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term_test.h"

namespace {

class KeysTest : public TermTest {
protected:
    std::string log_path;
    void SetUp() override {
        TermTest::SetUp();
        log_path = make_temp_dir() + "/SYSOP.LOG";
        std::snprintf(call_info.sysop_log_path, sizeof call_info.sysop_log_path, "%s", log_path.c_str());
    }
};

TEST_F(KeysTest, EndedCallReadsNothing) {
    harness_keys("a");
    call_ended = true;
    EXPECT_EQ(0, get_key());
    EXPECT_FALSE(key_waiting());
    int abort_flag = 0;
    check_abort(abort_flag);
    EXPECT_EQ(0, abort_flag);
    call_ended = false;
    EXPECT_EQ('a', get_key());  // the key is still there
}

TEST_F(KeysTest, KeyAfterAHundredSecondsFollowsOneBell) {
    const int64_t start = harness_now();
    harness_key_at(100000, "x");
    EXPECT_EQ('x', get_key());
    EXPECT_EQ(100, harness_now() - start);
    EXPECT_EQ("\a", harness_output());
    EXPECT_FALSE(call_ended);
}

TEST_F(KeysTest, TheMarksCountWholeSecondsPastNinetyAndOneEighty) {
    struct Case {
        int64_t key_ms;
        const char* output;
    } cases[] = {{90000, ""}, {90999, ""}, {91500, "\a"}, {180000, "\a"}, {180999, "\a"}};
    for (const Case& c : cases) {
        SetUp();
        harness_key_at(c.key_ms, "x");
        EXPECT_EQ('x', get_key()) << c.key_ms;
        EXPECT_EQ(c.output, harness_output()) << c.key_ms;
        EXPECT_FALSE(call_ended) << c.key_ms;
    }
}

TEST_F(KeysTest, TheMarksCountFromTheWholeSecondTheWaitBegan) {
    // The wait begins half-way through a second, so the marks fall half a
    // second early when measured from the moment it began.
    struct Case {
        int64_t key_ms;
        int expected_key;
        const char* output;
    } cases[] = {{90400, 'x', ""},
                 {90600, 'x', "\a"},
                 {180400, 'x', "\a"},
                 {180600, 0, "\a\r\nCall back when you are there.\r\n"}};
    for (const Case& c : cases) {
        SetUp();
        harness_key_at(1500, "w");
        EXPECT_EQ('w', get_key());
        harness_key_at(c.key_ms, "x");
        EXPECT_EQ(c.expected_key, get_key()) << c.key_ms;
        EXPECT_EQ(c.output, harness_output()) << c.key_ms;
        EXPECT_EQ(c.expected_key == 0, call_ended) << c.key_ms;
    }
}

TEST_F(KeysTest, EveryFunctionKeyChecksTheTime) {
    // Time already used up: whichever extended key comes, the check after it
    // ends the call.
    for (int scan : {64, 67, 59, 103}) {
        SetUp();
        call_info.seconds_left = -10;
        harness_keys(sysop_fkey(scan));
        get_key();
        EXPECT_TRUE(call_ended) << scan;
        EXPECT_EQ("\r\nTime Expired.\r\n", harness_output()) << scan;
    }
}

TEST_F(KeysTest, IdleCallerIsTimedOut) {
    for (int remote : {1, 0}) {
        SetUp();
        call_info.remote = static_cast<int16_t>(remote);
        const int64_t start = harness_now();
        EXPECT_EQ(0, get_key());
        EXPECT_EQ(181, harness_now() - start);
        EXPECT_TRUE(call_ended);
        EXPECT_EQ("\a\r\nCall back when you are there.\r\n", harness_output());
        EXPECT_EQ(remote ? "ATH\r\n" : "", harness_console()) << "remote " << remote;
        EXPECT_EQ("\r\n!-! Timeout !-!", read_file(log_path));
    }
}

TEST_F(KeysTest, TimeKeysKeepTheWaitGoing) {
    call_info.seconds_left = 1000;
    const int64_t start = harness_now();
    harness_key_at(50000, sysop_fkey(66));   // F8: +300
    harness_key_at(150000, sysop_fkey(65));  // F7: -300
    harness_key_at(170000, sysop_fkey(66));
    harness_key_at(175000, "k");
    EXPECT_EQ('k', get_key());
    EXPECT_EQ(175, harness_now() - start);  // not restarted by the sysop keys
    EXPECT_DOUBLE_EQ(1300, call_info.seconds_left);
    EXPECT_EQ("\a", harness_output());
}

TEST_F(KeysTest, SettingTheCalendarMovesNoDeadline) {
    // The calendar is set three hours forward or back 30 seconds into the
    // wait, and an F6 at 40 seconds makes the door look at the time then:
    // the bell, the hang-up and the end of the caller's time each come
    // when they would have without the step.
    struct Case {
        const char* name;
        double seconds_left;
        bool key_at_150s;
        int expected_key;
        const char* output;
        int64_t ends_at_s;  // on the monotonic clock
    } cases[] = {
        {"a key after the bell", 3600, true, 'x', "\a", 150},
        {"the idle hang-up", 3600, false, 0, "\a\r\nCall back when you are there.\r\n", 181},
        {"the caller's time", 60, true, 0, "\r\nTime Expired.\r\n", 61},
    };
    for (int64_t step : {3 * 3600, -3 * 3600}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", calendar set by " << step << " s");
            SetUp();
            call_info.seconds_left = c.seconds_left;
            harness_step_calendar(30000, step);
            harness_key_at(40000, sysop_fkey(64));
            if (c.key_at_150s) harness_key_at(150000, "x");
            EXPECT_EQ(c.expected_key, get_key());
            EXPECT_EQ(c.ends_at_s, fake.virtual_ms / 1000);
            EXPECT_EQ(c.output, harness_output());
            EXPECT_EQ(c.expected_key == 0, call_ended);
        }
    }
}

TEST_F(KeysTest, TakingTimeCanEndTheCallAtOnce) {
    call_info.seconds_left = 200;
    harness_keys(sysop_fkey(65) + "k");
    EXPECT_EQ(0, get_key());
    EXPECT_TRUE(call_ended);
    EXPECT_EQ("\r\nTime Expired.\r\n", harness_output());
}

TEST_F(KeysTest, KeyValuesOfExtendedKeys) {
    // Already waiting: a sysop key other than F10 gives 0.
    harness_keys(sysop_fkey(64));
    EXPECT_EQ(0, get_key());
    // Ctrl-F10 does nothing but answers 2.
    harness_keys(sysop_fkey(103));
    EXPECT_EQ(2, get_key());
    // F10 while chat runs ends it.
    chat_active = true;
    harness_keys(sysop_fkey(68));
    EXPECT_EQ(2, get_key());
    EXPECT_FALSE(chat_active);
    // A sysop key while waiting is not an answer.
    harness_key_at(1000, sysop_fkey(67));
    harness_key_at(2000, "z");
    EXPECT_EQ('z', get_key());
    EXPECT_FALSE(call_ended);
}

TEST_F(KeysTest, HangUpEndsTheCallSilently) {
    harness_keys("a");
    harness_hangup_when_done();
    EXPECT_EQ('a', get_key());
    EXPECT_EQ(0, get_key());
    EXPECT_TRUE(call_ended);
    EXPECT_EQ("", harness_output());
    EXPECT_FALSE(file_exists(log_path));
}

struct AbortCase {
    const char* name;
    std::string typed;
    int expected_flag;
    std::string left_over;  // the first key still unread, if any
};

TEST_F(KeysTest, CheckAbort) {
    const AbortCase cases[] = {
        {"space", " ", 1, ""},
        {"ctrl-c", "\x03", 1, ""},
        {"ctrl-k", "\x0b", 1, ""},
        {"ctrl-n", "\x0e", 1, ""},
        {"ctrl-x", "\x18", 1, ""},
        {"type-ahead eaten", "abc", 0, ""},
        {"stops at the abort", "a xy", 1, "x"},
        {"pause then abort key resumes", "P ", 0, ""},
        {"ctrl-s pause", "\x13q", 0, ""},
        {"lower p pause", "p\x03z", 0, ""},
    };
    for (const AbortCase& c : cases) {
        SetUp();
        harness_keys(c.typed);
        int abort_flag = 0;
        check_abort(abort_flag);
        EXPECT_EQ(c.expected_flag, abort_flag) << c.name;
        if (c.left_over.empty())
            EXPECT_FALSE(key_waiting()) << c.name;
        else
            EXPECT_EQ(c.left_over[0], get_key()) << c.name;
    }
}

TEST_F(KeysTest, PauseWaitsForTheNextKey) {
    const int64_t start = harness_now();
    harness_keys("P");
    harness_key_at(30000, "r");
    int abort_flag = 0;
    check_abort(abort_flag);
    EXPECT_EQ(0, abort_flag);
    EXPECT_EQ(30, harness_now() - start);
}

TEST_F(KeysTest, CheckAbortNeverWaits) {
    harness_key_at(5000, " ");
    const int64_t start = harness_now();
    int abort_flag = 0;
    check_abort(abort_flag);
    EXPECT_EQ(0, abort_flag);
    EXPECT_EQ(start, harness_now());
}

TEST_F(KeysTest, ChatRunsInsideTheWaitThatWasGoing) {
    // F10 at a yes/no prompt: chat, then the prompt ignores the 2 and waits on.
    harness_keys(sysop_fkey(68) + "hello\r/quitchat\r");
    harness_key_at(10000, "y");
    EXPECT_TRUE(yes_no());
    const std::string out = harness_output();
    EXPECT_NE(std::string::npos, out.find("Chat Mode Engaged"));
    EXPECT_NE(std::string::npos, out.find("Chat Mode Disengaged."));
    EXPECT_EQ("Yes\r\n", out.substr(out.size() - 5));
    EXPECT_FALSE(chat_active);

    // F10 during a listing: chat, then the listing goes on (no abort).
    SetUp();
    harness_keys(sysop_fkey(68) + "/quitchat\r");
    int abort_flag = 0;
    check_abort(abort_flag);
    EXPECT_EQ(0, abort_flag);
    EXPECT_NE(std::string::npos, harness_output().find("Chat Mode Disengaged."));
}

}  // namespace
