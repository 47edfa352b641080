// The real door binary under a pseudo-terminal, as a host runs it: the
// terminal modes it changes are back when it leaves, it ends by itself
// when standard input is gone, and it sleeps while it waits.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "board/board.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

// The minimal board, with the caller logged on just now by the real clock.
std::string local_board() {
    const std::string dir = make_temp_dir();
    Board b = default_board();
    const time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    set_drop(b, DROP_LOGON_TIME, std::to_string(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec));
    EXPECT_EQ(write_board(b, dir), 0);
    return dir;
}

const char kExtraScreens[] = "extended information screens? ";
const char kMenuPrompt[] = "Which option";

TEST(DoorUnderPty, LocalCallRestoresTheTerminal) {
    PtyOptions o;
    o.dir = local_board();
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{kExtraScreens, "Y"}, {kMenuPrompt, "A"}, {kMenuPrompt, "Q"}}, o);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.steps_done, 3u) << r.output;
    EXPECT_NE(strip_ansi(r.output).find("Vaskirel v3.11"), std::string::npos);
    EXPECT_NE(strip_ansi(r.output).find("Returning to Test Board..."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\r\r\n"), std::string::npos) << "output post-processing is off";
    EXPECT_TRUE(r.modes_restored);
}

TEST(DoorUnderPty, EndOfInputWindsTheCallDownAtOnce) {
    PtyOptions o;
    o.dir = local_board();
    o.stdin_null = true;
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"}, {}, o);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_LT(r.elapsed_ms, 1000);
    EXPECT_NE(read_file(o.dir + "/gfiles/sysop.log"), "") << "the goodbye entry is still written";
    EXPECT_TRUE(r.modes_restored);
}

TEST(DoorUnderPty, IdleAtAPromptSleeps) {
    PtyOptions o;
    o.dir = local_board();
    // Five quiet seconds at the question, then an answer: a door that spun
    // would burn seconds of CPU here.
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"}, {{kExtraScreens, "N", 5000}}, o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    if (r.pause_cpu_seconds < 0) GTEST_SKIP() << "no per-process CPU figures here";
    EXPECT_LT(r.pause_cpu_seconds, 0.05);
    EXPECT_TRUE(r.modes_restored);
}

}  // namespace
