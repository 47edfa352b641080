// Chat through the real door binary: the sysop's F10 at the local keyboard
// breaks into the extra-screens question, and the question goes on after.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "board/board.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

TEST(ChatUnderPty, SysopBreaksInAndThePromptGoesOn) {
    Board b = default_board();
    set_drop(b, DROP_ANSI, "0");
    log_on_now(b);
    const std::string dir = make_temp_dir();
    ASSERT_EQ(write_board(b, dir), 0);

    PtyOptions o;
    o.dir = dir;
    const char question[] = "extended information screens? ";
    const std::string f10 = "\x1b[21~";
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{question, f10},
                              {"The Sysop is here.", "hello there\r"},
                              {"hello there\r\n", f10},
                              {"Chat Mode Disengaged.", "N"}},
                             o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.steps_done, 4u) << r.output;
    const std::string out = strip_ansi(r.output);
    EXPECT_NE(out.find("\r\n\r\nChat Mode Engaged - The Sysop is here.\r\n\r\n\r\n"), std::string::npos)
        << out;
    // The interrupted question is written again and takes its answer.
    const size_t closing = out.find("Chat Mode Disengaged.\r\n\r\n");
    ASSERT_NE(closing, std::string::npos) << out;
    EXPECT_NE(out.find(question, closing), std::string::npos) << out;
    EXPECT_TRUE(r.modes_restored);
}

}  // namespace
