// The real door binary under a pseudo-terminal, as a host runs it: the
// terminal modes it changes are back when it leaves, it ends by itself
// when standard input is gone, and it sleeps while it waits.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/console_run.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

// The minimal board, with the caller logged on just now by the real clock.
Board board_logged_on_now() {
    Board b = default_board();
    log_on_now(b);
    return b;
}

std::string written(const Board& b) {
    const std::string dir = make_temp_dir();
    EXPECT_EQ(write_board(b, dir), 0);
    return dir;
}

std::string local_board() { return written(board_logged_on_now()); }

const char EXTRA_SCREENS[] = "extended information screens? ";
const char MENU_PROMPT[] = "Which option";

TEST(DoorUnderPty, LocalCallRestoresTheTerminal) {
    PtyOptions o;
    o.dir = local_board();
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{EXTRA_SCREENS, "Y"}, {MENU_PROMPT, "A"}, {MENU_PROMPT, "Q"}}, o);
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
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"}, {{EXTRA_SCREENS, "N", 5000}}, o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    if (r.pause_cpu_seconds < 0) GTEST_SKIP() << "no per-process CPU figures here";
    EXPECT_LT(r.pause_cpu_seconds, 0.05);
    EXPECT_TRUE(r.modes_restored);
}

TEST(DoorUnderPty, EveryWayOutRestoresTheTerminal) {
    Board no_config = board_logged_on_now();
    no_config.write_config_dat = false;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string dir;
        std::vector<PtyStep> script;
        int exit_code;  // or the signal that ends it, as a negative number
        const char* shown;
    } cases[] = {
        {"usage", {}, local_board(), {}, 1, "Useage: "},
        {"no drop file", {"NOPE.TXT"}, local_board(), {}, 1, "Can't open NOPE.TXT\r\n"},
        {"no CONFIG.DAT", {"CHAIN.TXT"}, written(no_config), {}, 0, "CONFIG.DAT not found!  Program Aborted!"},
        {"hang-up signal", {"CHAIN.TXT"}, local_board(), {{EXTRA_SCREENS, "", 0, false, SIGHUP}}, 0, ""},
        {"terminate signal", {"CHAIN.TXT"}, local_board(), {{EXTRA_SCREENS, "", 0, false, SIGTERM}}, -SIGTERM, ""},
        {"fault signal", {"CHAIN.TXT"}, local_board(), {{EXTRA_SCREENS, "", 0, false, SIGSEGV}}, -SIGSEGV, ""},
        {"abort", {"CHAIN.TXT"}, local_board(), {{EXTRA_SCREENS, "", 0, false, SIGABRT}}, -SIGABRT, ""},
    };
    for (const Case& c : cases) {
        PtyOptions o;
        o.dir = c.dir;
        const PtyRun r = pty_run(KESP_BINARY, c.args, c.script, o);
        ASSERT_TRUE(r.started) << c.what;
        EXPECT_EQ(r.steps_done, c.script.size()) << c.what << r.output;
        if (c.exit_code >= 0) {
            EXPECT_TRUE(r.exited) << c.what;
            EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
        } else {
            // The signal ends it, or a sanitizer's report that it hands on to.
            EXPECT_TRUE(r.signal == -c.exit_code || (r.exited && r.exit_code != 0))
                << c.what << " signal " << r.signal << " exit " << r.exit_code;
        }
        EXPECT_NE(strip_ansi(r.output).find(c.shown), std::string::npos) << c.what << r.output;
        EXPECT_TRUE(r.modes_restored) << c.what;
    }
}

TEST(DoorUnderPty, HangUpSignalWindsTheCallDownWithinASecond) {
    PtyOptions o;
    o.dir = local_board();
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"}, {{EXTRA_SCREENS, "", 0, false, SIGHUP}}, o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_GE(r.exit_after_script_ms, 0);
    EXPECT_LT(r.exit_after_script_ms, 1000);
    EXPECT_EQ(strip_ansi(r.output).find("Returning to"), std::string::npos) << "no word after the hang-up";
    const std::string log = read_file(o.dir + "/gfiles/sysop.log");
    EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0)
        << "the goodbye's entry is still written: " << log;
}

TEST(DoorUnderPty, SignalsTheHostIgnoresStayIgnored) {
    PtyOptions o;
    o.dir = local_board();
    o.ignored_signals = {SIGINT, SIGQUIT};
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{EXTRA_SCREENS, "", 0, false, SIGINT}, {"", "", 100, false, SIGQUIT}, {"", "N", 100}},
                             o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(strip_ansi(r.output).find("Returning to Test Board..."), std::string::npos) << r.output;
    EXPECT_TRUE(r.modes_restored);
}

// The sysop's F8 (five more minutes) and a caller's 0 byte followed by "B"
// (which would be F8 if it reached the sysop keys): only the sysop's counts.
// In a remote call the caller is on a pipe and the sysop at the terminal.
TEST(DoorUnderPty, OnlyTheSysopsKeyboardGivesTime) {
    for (const bool remote : {false, true}) {
        Board b = board_logged_on_now();
        set_drop(b, DROP_REMOTE, remote ? "1" : "0");
        PtyOptions o;
        o.dir = written(b);
        o.stdin_pipe = remote;
        const std::string caller_f8("\0B?", 3);
        const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                                 {{EXTRA_SCREENS, "Y", 0, remote},
                                  {MENU_PROMPT, caller_f8, 0, remote},
                                  {MENU_PROMPT, "\x1b[19~", 0, false},
                                  {"", "?", 200, remote},
                                  {MENU_PROMPT, "Q", 0, remote}},
                                 o);
        ASSERT_TRUE(r.exited) << remote << r.output;
        EXPECT_EQ(r.exit_code, 0) << remote;
        EXPECT_EQ(r.steps_done, 5u) << remote << r.output;
        const std::vector<long> t = times_left_shown(r.output);
        ASSERT_EQ(t.size(), 3u) << remote << r.output;
        if (remote) {
            EXPECT_LE(t[1], t[0]) << "the caller's bytes gave no time";
            EXPECT_GE(t[1], t[0] - 5);
        } else {
            // In a local call standard input is the sysop's keyboard, where
            // 0 + scan code is a function key as a PC keyboard gives it.
            EXPECT_GE(t[1], t[0] + 295) << "the sysop's 0 + F8 gave five minutes";
        }
        EXPECT_GE(t[2], t[1] + 295) << remote << ": the sysop's F8 gave five minutes";
        EXPECT_LE(t[2], t[1] + 300) << remote;
        EXPECT_TRUE(r.modes_restored) << remote;
    }
}

// A remote drop file with the terminal as standard input and controlling
// terminal (a sysop trying the door from a shell, or a host that spawns it
// on a pty of its own): that one terminal is the caller's, read once, so
// each key is taken as it is typed, and its modes are given back.
TEST(DoorUnderPty, RemoteCallOnItsOwnTerminalTakesEachKeyAtOnce) {
    Board b = board_logged_on_now();
    set_drop(b, DROP_REMOTE, "1");
    PtyOptions o;
    o.dir = written(b);
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{EXTRA_SCREENS, "Y"}, {MENU_PROMPT, "\x1b[19~A"}, {MENU_PROMPT, "Q"}}, o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.steps_done, 3u) << "a key waited for the next one:\n" << r.output;
    const std::vector<long> t = times_left_shown(r.output);
    ASSERT_GE(t.size(), 2u);
    EXPECT_LE(t[1], t[0]) << "F8 on the caller's terminal gave time";
    EXPECT_TRUE(r.modes_restored);
}

// A caller's arrow key at [PAUSE] is the key that ends it, sent as the
// terminal sends it; the same arrow at the menu opens nothing.
TEST(DoorUnderPty, AnArrowAtThePauseGoesOn) {
    Board b = board_logged_on_now();
    set_drop(b, DROP_REMOTE, "1");
    set_switch(b, CFG_LINE_BULLETINS, true);
    PtyOptions o;
    o.dir = written(b);
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{"[PAUSE]", "\x1b[B"}, {EXTRA_SCREENS, "Y"}, {MENU_PROMPT, "\x1bOPQ"}}, o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.steps_done, 3u) << r.output;
    const size_t menu = r.output.find(MENU_PROMPT);
    ASSERT_NE(std::string::npos, menu);
    EXPECT_EQ(std::string::npos, r.output.find("Vaskirel (KESP) is a logon event", menu)) << "F1 opened a screen";
}

// A door in the background of its terminal never reads it (a read would
// stop the door): the sysop's F8 waits unread, and the call goes on.
TEST(DoorUnderPty, ABackgroundDoorLeavesTheTerminalAlone) {
    Board b = board_logged_on_now();
    set_drop(b, DROP_REMOTE, "1");
    PtyOptions o;
    o.dir = written(b);
    o.stdin_pipe = true;
    o.background = true;
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{EXTRA_SCREENS, "Y", 0, true},
                              {MENU_PROMPT, "\x1b[19~", 0, false},
                              {"", "?", 300, true},
                              {MENU_PROMPT, "Q", 0, true}},
                             o);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.steps_done, 4u) << r.output;
    const std::vector<long> t = times_left_shown(r.output);
    ASSERT_EQ(t.size(), 2u) << r.output;
    EXPECT_LE(t[1], t[0]) << "the terminal's F8 was not read";
    EXPECT_TRUE(r.modes_restored);
}

}  // namespace
