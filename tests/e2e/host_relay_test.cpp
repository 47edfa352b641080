// Whole calls as a WWIV 5 host on Linux makes them: the door on a pty that
// is its standard input, output, error and controlling terminal, behind a
// relay that moves a byte at a time and stops reading when the door exits.
// Every key is acted on when it arrives, no caller byte is a sysop key or
// an arrow a menu letter, DEL erases, and the goodbye reaches the caller.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "e2e_support.h"
#include "support/console_run.h"
#include "support/host_relay.h"
#include "support/text_count.h"

using namespace e2e;

namespace {

// A WWIV 5 board for this moment whose chain.txt says the caller is remote.
std::string remote_board() {
    const std::string dir = make_temp_dir() + "/bbs";
    EXPECT_EQ(0, std::system((board_tool_path() + " " + dir + " --wwiv5 >/dev/null").c_str()));
    std::ifstream in(dir + "/chain.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str(), out;
    int line = 1;
    for (size_t at = 0; at < s.size();) {
        const size_t end = s.find('\n', at);
        const std::string row = s.substr(at, end - at);
        out += (line == DROP_REMOTE ? std::string("1") : row) + "\n";
        at = end == std::string::npos ? s.size() : end + 1;
        ++line;
    }
    std::ofstream(dir + "/chain.txt", std::ios::binary) << out;
    return dir;
}

std::string command() { return std::string(KESP_BINARY) + " chain.txt"; }

const std::string kFunctionKeys = std::string("\x1b[19~\x1b[18~\x1b[21~\x1b[21;5~") + std::string("\0B\0D", 4);
const std::string kArrowsAndF1 = "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOP\x1b[[A\x1b[11~";

TEST(HostRelay, OneKeyPerPromptAndTheGoodbyeArrives) {
    const std::string dir = remote_board();
    const RelayRun r = host_relay_run(command(), dir,
                                      {
                                          {"[PAUSE]", "\r"},
                                          {"[C]ontinue or [Q]uit: ", "C"},
                                          {"[C]ontinue or [Q]uit: ", "C"},
                                          {"View which bulletin", "2\x7f" "1\r"},
                                          {"View which bulletin", "Q\r"},
                                          {"extended information screens? ", "Y"},
                                          {"Which option", kArrowsAndF1 + kFunctionKeys + "S"},
                                          {"Which option", "Q"},
                                      });
    const std::string text = strip_ansi(r.output);
    ASSERT_TRUE(r.exited) << text;
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(8u, r.steps_done) << "a key left waiting for the next one:\n" << text;
    EXPECT_NE(std::string::npos, text.find("2\b \b1")) << "DEL erases like Backspace";

    // Only S acted at the menu: arrows, F1 and the caller's function keys
    // (sequences or 0 + scan code) opened nothing and gave no time.
    const size_t menu = text.find("Which option");
    ASSERT_NE(std::string::npos, menu);
    const std::string after_menu = text.substr(menu - 12);  // with its time-left bracket
    EXPECT_EQ(2, count_of(after_menu, "Which option")) << after_menu;
    EXPECT_NE(std::string::npos, after_menu.find("Calls Today"));
    EXPECT_EQ(std::string::npos, text.find("Chat Mode Engaged"));
    EXPECT_EQ(std::string::npos, text.find("Vaskirel (KESP) is a logon event"));
    EXPECT_EQ(std::string::npos, after_menu.find("[21~"));
    const std::vector<long> t = times_left_shown(after_menu);
    ASSERT_EQ(2u, t.size()) << after_menu;
    EXPECT_LE(t[1], t[0]);
    EXPECT_GE(t[1], t[0] - 10);

    // The relay read everything before the door left.
    const std::string goodbye = "Returning to Vaskirel Demo BBS...";
    ASSERT_GE(text.size(), goodbye.size() + 2);
    EXPECT_NE(std::string::npos, text.find(goodbye, text.size() - goodbye.size() - 4)) << text.substr(text.size() - 200);
    EXPECT_TRUE(r.modes_restored) << "the pty is left as the host set it";
}

TEST(HostRelay, ACallerWhoHangsUpEndsTheDoorAtOnce) {
    const std::string dir = remote_board();
    const RelayRun r = host_relay_run(command(), dir,
                                      {
                                          {"[PAUSE]", "\r"},
                                          {"[C]ontinue or [Q]uit: ", "Q"},
                                          {"View which bulletin", "", true},
                                      });
    ASSERT_TRUE(r.exited) << r.signal << strip_ansi(r.output);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_GE(r.exit_after_hang_up_ms, 0);
    EXPECT_LT(r.exit_after_hang_up_ms, 2000) << "the door must not hold the node";
    const std::string log = read_file(dir + "/gfiles/inst-001.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("\r\n", log.substr(log.size() - 2)) << "the sysop log's last line is ended";
}

}  // namespace
