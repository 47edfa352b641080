// The built door and board tool together, as a sysop would first try them:
// kesp-mkbbs lays out a WWIV 5 board for this very moment, and the real
// binary takes one whole call on it under a pseudo-terminal, every screen
// opened, with the real clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e_support.h"
#include "support/pty_run.h"

using namespace e2e;

TEST(RealDoor, WholeCallOnAWwiv5BoardFromTheTool) {
    const std::string dir = make_temp_dir() + "/bbs";
    ASSERT_EQ(0, std::system((board_tool_path() + " " + dir + " --wwiv5 >/dev/null").c_str()));
    ASSERT_FALSE(file_exists(dir + "/config.dat"));

    std::vector<PtyStep> script;
    for (const CallKey& k : every_screen_call()) script.push_back({k.wait_for, k.send});

    PtyOptions o;
    o.dir = dir;
    o.timeout_ms = 20000;
    const PtyRun r = pty_run(KESP_BINARY, {"chain.txt"}, script, o);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(script.size(), r.steps_done) << strip_ansi(r.output);
    EXPECT_TRUE(r.modes_restored);

    // Values that do not depend on the hour the test runs at.
    const std::vector<std::string> rows = render(r.output);
    for (const char* line : {
             "Welcome to Vaskirel Demo BBS!",
             "You are the 17th caller today.",
             "Registration #  : 12345",
             "Total Users     : 37",
             "Max. User Slots : 500",
             "Chat Between    :  6:00 pm and 11:00 pm",
             "WWIVnet Node        : @4242  (NET38)",
             "  DEAD     1536",
             "Returning to Vaskirel Demo BBS...",
         })
        EXPECT_TRUE(has_line(rows, line)) << line;
    std::string log = read_file(dir + "/gfiles/inst-001.log");
    EXPECT_NE(std::string::npos, log.find("viewed Today's Statistics"));
    EXPECT_EQ("\r\n", log.substr(log.size() - 2));
}

// make demo </dev/null and make demo-wwiv5 </dev/null: the board laid out
// by the tool (its input at its end too), then the door on the terminal
// with no keys at all.  The screens up to the first key wait show whole
// (the banner, the greeting, the logon block's [PAUSE]) and the call ends
// by itself.
TEST(RealDoor, TheUnattendedDemoShowsItsScreensAndEnds) {
    for (const char* layout : {"", " --wwiv5"}) {
        SCOPED_TRACE(*layout ? "WWIV 5" : "WWIV 4.x");
        const std::string dir = make_temp_dir() + "/bbs";
        ASSERT_EQ(0, std::system((board_tool_path() + " " + dir + layout + " </dev/null >/dev/null").c_str()));
        PtyOptions o;
        o.dir = dir;
        o.stdin_null = true;
        const PtyRun r = pty_run(KESP_BINARY, {*layout ? "chain.txt" : "CHAIN.TXT"}, {}, o);
        ASSERT_TRUE(r.started);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(0, r.exit_code);
        EXPECT_LT(r.elapsed_ms, 5000);
        EXPECT_TRUE(r.modes_restored);
        const std::string text = strip_ansi(r.output);
        for (const char* seen : {"Vaskirel v3.11", "Welcome to Vaskirel Demo BBS!", " caller today.",
                                 "person to visit to date.", "[PAUSE]"})
            EXPECT_NE(std::string::npos, text.find(seen)) << seen << "\n" << text;
    }
}
