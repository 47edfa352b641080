// The sysop's options: --help and --version, and --local, the door on the
// board without a drop file, in-process and under a pseudo-terminal.
#include "control_test.h"
#include "support/pty_run.h"

namespace {

class OptionsTest : public ControlTest {};

TEST_F(OptionsTest, HelpAndVersionAnswerAndLeave) {
    write(default_board());
    DoorRun r = harness_run(dir_, {"--version"});
    EXPECT_EQ(0, r.exit_code);
    // The first line alone is what scripts compare; the licence follows.
    EXPECT_EQ(0u, r.output.find(std::string("kesp ") + KESP_VERSION + "\n"));
    EXPECT_NE(std::string::npos, r.output.find("\nCopyright (C) 2026 The kesp authors.\n"));
    EXPECT_NE(std::string::npos, r.output.find("Apache License 2.0"));
    EXPECT_NE(std::string::npos, r.output.find("NO WARRANTY"));

    r = harness_run(dir_, {"--help"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(0u, r.output.find("Usage: kesp DROPFILE\n"));
    for (const char* option : {"--check [DROPFILE]", "--local [USER]", "--help", "--version"})
        EXPECT_NE(std::string::npos, r.output.find(option)) << option;

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version", "x"}, {"--check", "a", "b"}, {"--local", "1", "2"}}) {
        r = harness_run(dir_, args);
        EXPECT_EQ(1, r.exit_code) << args[0];
        EXPECT_EQ("kesp: too many arguments for " + args[0] + " (see kesp --help)\n", r.output);
    }
}

TEST_F(OptionsTest, LocalCallIsTheUserOnTheBoardWithAnHourLeft) {
    Board b = default_board();
    set_switch(b, CFG_LINE_TODAY, true);
    write(b);
    // Nothing of the drop file is used: not its caller, not its board name.
    ASSERT_EQ(0, std::remove(path("CHAIN.TXT").c_str()));
    const auto before = board_tree(dir_);
    harness_keys("YQ");
    const DoorRun r = harness_run(dir_, {"--local", "3"});
    EXPECT_EQ(0, r.exit_code);
    const std::string text = strip_ansi(r.output);
    EXPECT_NE(std::string::npos, text.find("Vaskirel v3.11"));
    EXPECT_NE(std::string::npos, text.find("Good afternoon, Another User, it's  2:00 pm."));
    EXPECT_NE(std::string::npos, text.find("Welcome to Test Board!"));
    EXPECT_NE(std::string::npos, text.find("[S]tatistics for Today"));
    EXPECT_EQ(std::string::npos, text.find("[B]ulletin"));
    EXPECT_NE(std::string::npos, text.find("[01:00:00] Which option"));
    EXPECT_NE(std::string::npos, text.find("Returning to Test Board..."));
    // A local call leaves no entry in the host's sysop log.
    EXPECT_EQ(before, board_tree(dir_));
}

TEST_F(OptionsTest, LocalCallRefusesAUserItCannotHave) {
    Board b = default_board();
    user(b, 3).set_u8(USER_INACTIVE_FLAGS, 1);
    write(b);
    const struct {
        const char* user;
        const char* message;
    } cases[] = {
        {"4", "kesp: user 4 is not on this board: data/USER.LST holds users 1 to 3\n"},
        {"0", "kesp: --local takes a user number from 1 to 65535, not \"0\"\n"},
        {"2x", "kesp: --local takes a user number from 1 to 65535, not \"2x\"\n"},
        {"65536", "kesp: --local takes a user number from 1 to 65535, not \"65536\"\n"},
        {"3", "kesp: user 3 is deleted\n"},
    };
    for (const auto& c : cases) {
        const DoorRun r = harness_run(dir_, {"--local", c.user});
        EXPECT_EQ(1, r.exit_code) << c.user;
        EXPECT_EQ(c.message, r.output);
    }
    const DoorRun r = harness_run(make_temp_dir(), {"--local"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("kesp: no usable config.json or CONFIG.DAT here: run kesp --local in the BBS root\n", r.output);
}

TEST_F(OptionsTest, LocalCallUnderATerminal) {
    write(default_board());
    PtyOptions o;
    o.dir = dir_;
    const PtyRun r =
        pty_run(KESP_BINARY, {"--local"}, {{"extended information screens? ", "Y"}, {"Which option", "Q"}}, o);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(2u, r.steps_done) << r.output;
    EXPECT_TRUE(r.modes_restored);
    const std::string text = strip_ansi(r.output);
    for (const char* seen : {"Vaskirel v3.11", ", The Sysop, it's", "[A]bout KESP", "Returning to Test Board..."})
        EXPECT_NE(std::string::npos, text.find(seen)) << seen;

    const PtyRun beyond = pty_run(KESP_BINARY, {"--local", "9"}, {}, o);
    EXPECT_TRUE(beyond.exited);
    EXPECT_EQ(1, beyond.exit_code);
    EXPECT_NE(std::string::npos, beyond.output.find("kesp: user 9 is not on this board"));
    EXPECT_TRUE(beyond.modes_restored);
}

}  // namespace
