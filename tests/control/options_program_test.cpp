// The sysop's command line run as the real program: a report on a full
// device, --local under a pseudo-terminal, the program with its input at
// its end from the start, and its complaints on standard error alone.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "control_test.h"
#include "support/pty_run.h"

namespace {

const std::string HINT = "Try 'kesp --help' for more information.\n";

class OptionsProgramTest : public ControlTest {};

// A report whose output goes to a full device says so on standard error
// and fails.
TEST_F(OptionsProgramTest, TheProgramsReportOnAFullDeviceFails) {
    write(default_board());
    for (const char* option : {"--help", "--version", "--check"}) {
        const std::string cmd = "cd '" + dir_ + "' && '" + KESP_BINARY + "' " + option + " >/dev/full 2>err";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status)) << option;
        EXPECT_EQ("kesp: write error: No space left on device\n", read_file(dir_ + "/err")) << option;
    }
    std::remove((dir_ + "/err").c_str());
}

TEST_F(OptionsProgramTest, LocalCallUnderATerminal) {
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
    for (const char* seen : {"Vaskirel v3.11", "Sysop keys: F7", ", The Sysop, it's", "[A]bout KESP",
                             "Returning to Test Board..."})
        EXPECT_NE(std::string::npos, text.find(seen)) << seen;
    EXPECT_EQ(r.output.size() - 4, r.output.rfind("\x1b[0m")) << "the terminal's colours come back last";

    const PtyRun beyond = pty_run(KESP_BINARY, {"--local", "9"}, {}, o);
    EXPECT_TRUE(beyond.exited);
    EXPECT_EQ(1, beyond.exit_code);
    EXPECT_NE(std::string::npos, beyond.output.find("kesp: user 9 is not on this board"));
    EXPECT_TRUE(beyond.modes_restored);
}

// The real program with no keys to read, its input at its end from the
// start (/dev/null, or a pipe closed at once): the host's call and
// --local show their screens up to the first key wait, which ends the
// call; --local finds its user by name and --check reports as ever.
TEST_F(OptionsProgramTest, TheProgramWithItsInputAtItsEnd) {
    Board b = default_board();
    log_on_now(b);
    set_switch(b, CFG_LINE_BULLETINS, true);
    write(b);
    const struct {
        const char* args;
        int exit_code;
        std::vector<const char*> shown;
    } runs[] = {
        {"CHAIN.TXT", 0, {"Vaskirel v3.11", "Welcome to Test Board!", "caller today.", "[PAUSE]"}},
        {"--local 'test user'", 0, {"Vaskirel v3.11", "Sysop keys: F7", "Test User, it's", "[PAUSE]"}},
        {"--check", 1, {"ok       USER.LST: data/USER.LST, 3 records", " problems, "}},
    };
    for (const char* input : {"</dev/null", ": | "}) {
        for (const auto& run : runs) {
            const std::string what = std::string(input) + " " + run.args;
            const bool piped = std::string(input).back() == ' ';
            const std::string cmd = "cd '" + dir_ + "' && " + (piped ? input : "") + "'" + KESP_BINARY + "' " +
                                    run.args + " " + (piped ? "" : input) + " >out 2>err";
            const int status = std::system(cmd.c_str());
            ASSERT_TRUE(WIFEXITED(status)) << what;
            EXPECT_EQ(run.exit_code, WEXITSTATUS(status)) << what << read_file(dir_ + "/err");
            const std::string text = strip_ansi(read_file(dir_ + "/out"));
            for (const char* seen : run.shown) EXPECT_NE(std::string::npos, text.find(seen)) << what << ": " << seen;
            EXPECT_EQ("", read_file(dir_ + "/err")) << what;
        }
    }
    std::remove((dir_ + "/out").c_str());
    std::remove((dir_ + "/err").c_str());
}

// The real program: its complaint on standard error, nothing on standard
// output, exit code 2.
TEST_F(OptionsProgramTest, TheProgramKeepsItsStreamsApart) {
    const std::string out = dir_ + "/out", err = dir_ + "/err";
    const std::string cmd = "cd '" + dir_ + "' && '" + KESP_BINARY + "' --bogus >out 2>err";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(2, WEXITSTATUS(status));
    EXPECT_EQ("", read_file(out));
    EXPECT_EQ("kesp: unrecognized option '--bogus'\n" + HINT, read_file(err));
}

}  // namespace
