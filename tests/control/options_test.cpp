// The sysop's command line: --help and --version, the option table's
// Unix habits (unknown options, --opt=value, complaints on standard error
// with exit code 2), --console's dispatch, and --local, the door on the
// board without a drop file, in-process (options_program_test.cpp runs
// the real program).
#include <cerrno>
#include <filesystem>

#include "control_test.h"
#include "support/fake_platform.h"

namespace {

// Checks how command lines are sorted into reports, the host's call, a console client or a local
// call, and what goes to which stream with which exit code. Tests write a board, pass the
// arguments to harness_run, which runs the door in-process, and compare output, errors and exit
// code. The fake platform stands in for the console client, the socket and a failing output: tests
// set its results before a run and read from it afterwards what the door asked for. This hint ends
// the complaints about a refused command line, which leave with code 2.
const std::string HINT = "Try 'kesp --help' for more information.\n";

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

    for (const char* help : {"--help", "-h"}) {
        r = harness_run(dir_, {help});
        EXPECT_EQ(0, r.exit_code);
        EXPECT_EQ(0u, r.output.find("Usage: kesp DROPFILE\n"));
        // The spaces around the names match an entry in the option list, so a mention in running
        // text does not count.
        for (const char* option : {"  --check [DROPFILE]  ", "  --local [USER]  ", "  --time MINUTES  ",
                                   "  --console [USER]  ", "  --node N  ", "  --pid P  ", "  --socket ADDRESS  ",
                                   "  -h, --help  ",
                                   "  --version  "})
            EXPECT_NE(std::string::npos, r.output.find(option)) << option;
        EXPECT_EQ("", r.errors);
    }
    // Measures the longest line of the last help text, the one from -h. 79 columns leave the last
    // column of an 80-column terminal free.
    size_t at = 0, widest = 0;
    while (at < r.output.size()) {
        const size_t end = r.output.find('\n', at);
        widest = std::max(widest, end - at);
        at = end + 1;
    }
    EXPECT_LE(widest, 79u) << "the help fits a terminal";
}

TEST_F(OptionsTest, RefusedCommandLinesGoToStandardErrorWithCodeTwo) {
    write(default_board());
    // The cases cover unknown options, arguments missing or too many, values out of range, options
    // that do not go together and shortened names. A prefix counts when it fits one option: --ti
    // is --time, while --c fits both --check and --console. Complaints name the option in full and
    // without its value, so --he=x is reported as --help. After "--" the rest are operands and are
    // still counted.
    const struct {
        std::vector<std::string> args;
        const char* complaint;
    } cases[] = {
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"--bogus=3"}, "unrecognized option '--bogus'"},
        {{"-x"}, "unrecognized option '-x'"},
        {{"--check", "-q"}, "unrecognized option '-q'"},
        {{"--help=all"}, "option '--help' doesn't allow an argument"},
        {{"--version", "x"}, "unexpected argument 'x'"},
        {{"--check", "a", "b"}, "unexpected argument 'b'"},
        {{"--local", "1", "2"}, "unexpected argument '2'"},
        {{"--local", "--time"}, "option '--time' requires an argument"},
        {{"--local", "--time", "0"}, "--time takes minutes from 1 to 1440, not '0'"},
        {{"--local", "--time=1441"}, "--time takes minutes from 1 to 1440, not '1441'"},
        {{"--local", "--time", "ten"}, "--time takes minutes from 1 to 1440, not 'ten'"},
        {{"--time", "30"}, "--time goes with --local"},
        {{"--check", "--time=30"}, "--time goes with --local"},
        {{"--node", "1"}, "--node goes with --console"},
        {{"--local", "--check"}, "--check cannot go with --local"},
        {{"--local", "--local"}, "option '--local' is given twice"},
        {{"--console", "2", "--node", "1"}, "name the call one way: USER, --node N or --pid P"},
        {{"--console", "--node=1", "--pid=2"}, "name the call one way: USER, --node N or --pid P"},
        {{"--console", "ALICE"}, "--console takes a user number, not 'ALICE'"},
        {{"--console", "--pid", "x"}, "--pid takes a process id, not 'x'"},
        {{"--c"}, "option '--c' is ambiguous; possibilities: '--check' '--console'"},
        {{"--local", "--ti"}, "option '--time' requires an argument"},
        {{"--he=x"}, "option '--help' doesn't allow an argument"},
        {{"--check", "--", "a", "b"}, "unexpected argument 'b'"},
        {{"--time=5", "--", "CHAIN.TXT"}, "unexpected argument 'CHAIN.TXT'"},
        {{"--socket"}, "option '--socket' requires an argument"},
        {{"--socket", "4000"}, "--socket needs the drop file after ADDRESS"},
        {{"--socket", "4000", "CHAIN.TXT", "x"}, "unexpected argument 'x'"},
        {{"--check", "--socket", "4000", "CHAIN.TXT"}, "--socket cannot go with --check"},
    };
    for (const auto& c : cases) {
        const DoorRun r = harness_run(dir_, c.args);
        EXPECT_EQ(2, r.exit_code) << c.complaint;
        // Standard output stays empty, so a script reading it does not take a complaint for a
        // report.
        EXPECT_EQ("", r.output) << c.complaint;
        EXPECT_EQ("kesp: " + std::string(c.complaint) + "\n" + HINT, r.errors);
    }
    // The fake keeps -1 until the console client is called, so one look after the loop covers all
    // the cases.
    EXPECT_EQ(-1, fake.console_client_how) << "no refused line reached the console";
}

TEST_F(OptionsTest, TheHostsWrongArgumentCountKeepsItsUsageLine) {
    write(default_board());
    // Without a sysop's option the line counts as the host's call, which takes exactly one
    // operand. "--" is not counted: alone it leaves none, and before two names it leaves two.
    // These lines answer on standard output with code 1, not 2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"CHAIN.TXT", "extra"}, {"--"}, {"--", "CHAIN.TXT", "extra"}}) {
        const DoorRun r = harness_run(dir_, args);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("Useage: kesp [path to BBS drop file]\n", r.output);
        EXPECT_EQ("", r.errors) << "no sysop's hint for the caller";
    }
    // A drop file that is not there: its message as ever, on standard
    // output, also when "--" comes before it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"NOWHERE.TXT"}, {"--", "NOWHERE.TXT"}}) {
        const DoorRun r = harness_run(dir_, args);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("Can't open NOWHERE.TXT\r\n", r.output);
        EXPECT_EQ("", r.errors);
    }
}

TEST_F(OptionsTest, ConsoleIsDispatchedFromTheTable) {
    write(default_board());
    const struct {
        std::vector<std::string> args;
        // How the call is named: 'u' by user number, 'n' by node, 'p' by process id, and 0 when
        // the line names none.
        char how;
        long number;
    } cases[] = {
        {{"--console"}, 0, 0},
        {{"--console", "2"}, 'u', 2},
        {{"--console=7"}, 'u', 7},
        {{"--console", "--node", "3"}, 'n', 3},
        {{"--pid=4242", "--console"}, 'p', 4242},
        // Unambiguous prefixes, and "--" before an operand.
        {{"--cons", "--no=3"}, 'n', 3},
        {{"--console", "--", "5"}, 'u', 5},
    };
    for (const auto& c : cases) {
        // Set back before each run, so a value left by the case before cannot pass for a new call
        // of the console client.
        fake.console_client_how = -1;
        // An arbitrary result for the client; it must come back unchanged as the program's exit
        // code.
        fake.console_client_result = 1;
        const DoorRun r = harness_run(dir_, c.args);
        EXPECT_EQ(1, r.exit_code) << "the console's own exit code";
        EXPECT_EQ(c.how, fake.console_client_how) << c.args[0];
        EXPECT_EQ(c.number, fake.console_client_number) << c.args[0];
    }
}

// What the console found is told as it is: no call in this BBS root, a
// directory that is none, a call of another user's.
TEST_F(OptionsTest, ConsoleSaysWhyItHasNoCall) {
    write(default_board());
    // An empty directory, not a BBS root. The same CONSOLE_NO_CALL then gets the longer message,
    // which says where to run the command.
    const std::string elsewhere = make_temp_dir();
    const struct {
        int result;
        std::string dir;
        std::string message;
    } cases[] = {
        {CONSOLE_NO_CALL, dir_, "kesp: no call is in progress here.\n"},
        {CONSOLE_NO_CALL, elsewhere,
         "kesp: no call is in progress here; run kesp --console in the BBS root, where the door of a call "
         "listens.\n"},
        {CONSOLE_OTHERS_CALL, dir_,
         std::string("kesp: the call in progress here is another user's, not ") + platform.user_name() +
             "'s: run kesp --console as the user the board runs as, or as root.\n"},
    };
    for (const auto& c : cases) {
        // The fake reports the outcome and the door chooses the words, from the result and from
        // the directory it was run in.
        fake.console_client_result = c.result;
        const DoorRun r = harness_run(c.dir, {"--console"});
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ(c.message, r.errors);
    }
}

// The call itself is the host's call of the drop file; only where the
// caller's bytes flow differs.
TEST_F(OptionsTest, SocketConnectsThenTakesTheHostsCall) {
    write(default_board());
    DoorRun r = harness_run(dir_, {"--socket", "/bbs/e/1/scratch/wwivexec.sock", "CHAIN.TXT"});
    // The address reaches the platform exactly as typed; a path and a bare port number take the
    // same way.
    EXPECT_EQ("/bbs/e/1/scratch/wwivexec.sock", fake.socket_address);
    EXPECT_NE(std::string::npos, r.output.find("Vaskirel v" KESP_VERSION)) << r.output;
    EXPECT_EQ("", r.errors);

    // A refused connection ends the program before the call starts, hence the empty output. The
    // message names the address and the system's error.
    fake.socket_refused = true;
    r = harness_run(dir_, {"--socket=4000", "CHAIN.TXT"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("", r.output);
    EXPECT_EQ("kesp: cannot connect to 4000: Connection refused (ECONNREFUSED)\n", r.errors);

    // A platform without this function has no sockets to offer. The refusal set above still holds,
    // so the different message shows that the missing function is noticed before a connection is
    // tried.
    platform.socket_connect = nullptr;
    r = harness_run(dir_, {"--socket", "4000", "CHAIN.TXT"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("kesp: --socket is not available on this system\n", r.errors);
}

TEST_F(OptionsTest, CheckTakesItsDropFileAfterAnEqualsSign) {
    write(default_board());
    // Three spellings of one request: the value after an equals sign, a shortened option with an
    // operand, and an operand after "--".
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check=CHAIN.TXT"}, {"--chec", "CHAIN.TXT"}, {"--check", "--", "CHAIN.TXT"}}) {
        const DoorRun r = harness_run(dir_, args);
        // Looks at the drop file's line alone; the exit code speaks for the whole board and is not
        // compared here.
        EXPECT_NE(std::string::npos, r.output.find("ok       drop file: CHAIN.TXT, 32 lines")) << args[0];
        EXPECT_EQ("", r.errors);
    }
}

// A report that cannot be written (a full disk) says so on standard error
// and fails; a prefix of a long option is the option.  (The real program
// on a full device: options_program_test.cpp.)
TEST_F(OptionsTest, AReportThatCannotBeWrittenFails) {
    write(default_board());
    for (const char* option : {"--help", "--vers", "--check"}) {
        // Makes the in-process output fail as a full disk would. The text expected below is the
        // system's message for ENOSPC.
        fake.output_error = ENOSPC;
        const DoorRun r = harness_run(dir_, {option});
        EXPECT_EQ(1, r.exit_code) << option;
        EXPECT_EQ("kesp: write error: No space left on device\n", r.errors) << option;
    }
    // The fake outlives the loop, so the error is taken out again once the runs are over.
    fake.output_error = 0;
}

TEST_F(OptionsTest, LocalCallIsTheUserOnTheBoard) {
    Board b = default_board();
    // Turned on so that "[S]tatistics for Today" shows, while "[B]ulletin" must stay away: the
    // menu follows the board's switches in a local call too.
    set_switch(b, CFG_LINE_TODAY, true);
    // Gives user 3 a real name that differs from the handle "Another User", so the calls below can
    // find the same record by number, handle or real name.
    user(b, 3).set_text(USER_REAL_NAME, "Ann Other");
    write(b);
    // Nothing of the drop file is used: not its caller, not its board name.
    ASSERT_EQ(0, std::remove(path("CHAIN.TXT").c_str()));
    // Taken after the drop file is removed and before the first call; the same tree after the last
    // one proves that local calls leave no trace on disk.
    const auto before = board_tree(dir_);
    const struct {
        std::vector<std::string> args;
        const char* time_left;
    } calls[] = {
        {{"--local", "3"}, "[01:00:00] Which option"},
        {{"--local=another user"}, "[01:00:00] Which option"},
        {{"--local", "ann OTHER", "--time", "5"}, "[00:05:00] Which option"},
        {{"--time=90", "--local=3"}, "[01:30:00] Which option"},
    };
    for (const auto& c : calls) {
        harness_keys("YQ");
        const DoorRun r = harness_run(dir_, c.args);
        EXPECT_EQ(0, r.exit_code);
        const std::string text = strip_ansi(r.output);
        EXPECT_NE(std::string::npos, text.find("Vaskirel v3.11")) << c.args[0];
        // The full greeting can be compared, time included, because the clock reads the same in
        // all these runs. It shows the handle even when the user was found by real name.
        EXPECT_NE(std::string::npos, text.find("Good afternoon, Another User, it's  2:00 pm.")) << c.args[0];
        EXPECT_NE(std::string::npos, text.find("Welcome to Test Board!"));
        EXPECT_NE(std::string::npos, text.find("[S]tatistics for Today"));
        EXPECT_EQ(std::string::npos, text.find("[B]ulletin"));
        EXPECT_NE(std::string::npos, text.find(c.time_left)) << c.args[0];
        EXPECT_NE(std::string::npos, text.find("Returning to Test Board..."));
        // The sysop keys once, under the banner; the terminal's own colours at the end.
        const size_t keys = text.find("Sysop keys: F7 and F8 take and give five minutes, F10 chats.\r\n");
        // A line that was not found gives npos, which is not below the greeting's position, so
        // this also fails when the line is missing.
        EXPECT_LT(keys, text.find("Good afternoon"));
        EXPECT_EQ(std::string::npos, text.find("Sysop keys", keys + 1));
        // Guards the subtraction below: the reset sequence is four bytes long, and a shorter
        // output would wrap the unsigned position.
        ASSERT_GE(r.output.size(), 4u);
        EXPECT_EQ("\x1b[0m", r.output.substr(r.output.size() - 4));
    }
    // A local call leaves no entry in the host's sysop log.
    EXPECT_EQ(before, board_tree(dir_));
    // A call that follows, from a drop file, is the host's as ever.
    write(b);
    harness_keys("N");
    const DoorRun host = harness_run(dir_, {"CHAIN.TXT"});
    EXPECT_EQ(std::string::npos, host.output.find("Sysop keys"));
    // The host's call shares the process with the local ones before it, so this also shows that
    // neither the sysop keys nor the closing reset carry over.
    EXPECT_NE("\x1b[0m", host.output.substr(host.output.size() - 4));
}

TEST_F(OptionsTest, LocalCallRefusesAUserItCannotHave) {
    Board b = default_board();
    // A flag of 1 marks the record as deleted. It still counts among the three in USER.LST, so 3
    // gets its own message and not the one for a user beyond the list.
    user(b, 3).set_u8(USER_INACTIVE_FLAGS, 1);
    user(b, 1).set_text(USER_REAL_NAME, "Test User");  // as user 2's
    write(b);
    // Digits alone are taken as a number and checked against 1 to 65535 first, then against the
    // records: 65536 fails the first check and 4 the second. Anything else is a name, so "2x" is
    // looked up as one, and two spaces do not match a name with one.
    const struct {
        const char* user;
        const char* message;
    } cases[] = {
        {"4", "kesp: user 4 is not on this board: data/USER.LST holds users 1 to 3\n"},
        {"0", "kesp: --local takes a user number from 1 to 65535, not \"0\"\n"},
        {"65536", "kesp: --local takes a user number from 1 to 65535, not \"65536\"\n"},
        {"3", "kesp: user 3 is deleted\n"},
        {"another user", "kesp: no user is called \"another user\" in data/USER.LST\n"},
        {"2x", "kesp: no user is called \"2x\" in data/USER.LST\n"},
        {"TEST  USER", "kesp: no user is called \"TEST  USER\" in data/USER.LST\n"},
    };
    for (const auto& c : cases) {
        const DoorRun r = harness_run(dir_, {"--local", c.user});
        EXPECT_EQ(1, r.exit_code) << c.user;
        EXPECT_EQ("", r.output) << c.user;
        EXPECT_EQ(c.message, r.errors);
    }
    // A handle wins over another user's real name.
    harness_keys("N");
    // "test user" fits the handle of user 2 and the real name of user 1. The call goes through
    // instead of being reported as ambiguous, because handles are looked at before real names.
    DoorRun r = harness_run(dir_, {"--local", "test user"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, strip_ansi(r.output).find("Good afternoon, Test User, it's")) << r.output;

    // Two real names alike and no handle: the sysop must say which.
    user(b, 1).set_text(USER_REAL_NAME, "Twin");
    user(b, 2).set_text(USER_REAL_NAME, "twin");
    // The earlier runs read the old records from disk; the change in memory counts only once the
    // board is written again.
    write(b);
    r = harness_run(dir_, {"--local", "TWIN"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("kesp: 2 users have the real name \"TWIN\" in data/USER.LST: give a user number\n", r.errors);

    // With no configuration to read, there is no user list to search, so the message names the
    // place to run the command and not a user.
    const std::string elsewhere = make_temp_dir();
    r = harness_run(elsewhere, {"--local"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("kesp: no usable config.json or CONFIG.DAT here: run kesp --local in the BBS root\n", r.errors);
}

}  // namespace
