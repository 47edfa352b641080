// kesp --check: new boards pass (the sample boards, the real WWIV 5 kit's
// new board), each kind of broken set-up names its problem and fails, what
// a new board simply has not made yet is only a warning, and no run
// changes a byte.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "control_test.h"

namespace {

// The report's lines that carry a mark other than ok.
std::vector<std::string> flagged(const std::string& report) {
    // Walks the report by newline positions and keeps the lines in report order without their
    // newline. Callers use the size as the number of warnings and problems together, and an empty
    // result as proof that no line of the report is marked as one.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        // A last line without a newline runs to the end of the text. Then at becomes size + 1, the
        // loop condition fails, and no search starts beyond the end.
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(at, end - at);
        // rfind with position 0 compares at the start of the line and nowhere else, so a line
        // marked ok that mentions a warning later in its text is not kept.
        if (line.rfind("warning ", 0) == 0 || line.rfind("problem ", 0) == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Whether a line of the report starts with mark and holds text.
bool has_line(const std::string& report, const std::string& mark, const std::string& text) {
    // Mark and text have to meet on one line. Searching the whole report for each would also
    // accept a mark from one line and a text from another. The text may sit at any place in the
    // line, so the tests can pass fragments and leave out parts that vary, such as the door's
    // path.
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(at, end - at);
        // The space after the mark ends the word, so a mark is matched as a whole. The report pads
        // its marks with more spaces, and these do not matter here.
        if (line.rfind(mark + " ", 0) == 0 && line.find(text) != std::string::npos) return true;
        at = end + 1;
    }
    return false;
}

std::string door_tool(const char* name) {
    // Keeps KESP_BINARY up to and including its last slash and puts name behind it, so the tool is
    // taken from the directory of the door under test. Without a slash rfind gives npos, npos + 1
    // wraps to 0, and the result is the bare name.
    std::string door = KESP_BINARY;
    return door.substr(0, door.rfind('/') + 1) + name;
}

// The real binary's report in dir, and its exit code.
std::string run_check(const std::string& dir, const std::string& args, int* code) {
    // The cd happens in the shell that popen starts, so the test process keeps its own working
    // directory. The two paths are quoted, but args is not: an empty args must vanish and not
    // reach the door as an empty argument. Standard error is not captured.
    const std::string cmd = "cd '" + dir + "' && '" + KESP_BINARY + "' --check " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The pipe has been read to its end before pclose, so the door cannot block on a full pipe
    // while this waits for it. If popen fails, the status is -1 and the report is empty. A door
    // killed by a signal leaves -1 in *code, which no test expects.
    const int status = p ? pclose(p) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// wwiv.ini as a WWIV 5 host needs it for the door, with the lines a real
// one has around them.
std::string wwiv_ini(const std::string& logon_cmd, const std::string& spawn) {
    // Both arguments are complete lines with their own newline, and an empty one leaves its key
    // out. They stand inside [WWIV], before the commented LOGON_CMD line that must not count as
    // the setting. The text ends in section [CTYPES], so whatever a test appends is outside
    // [WWIV].
    return ";\n; WWIV Version 5.x Initialization File\n;\n[WWIV]\n" + logon_cmd + spawn +
           ";LOGON_CMD      =                     ; logon event or script to run.\n"
           "BEGINDAYNODENUMBER     = 0            ; \n[CTYPES]\nCOMP_TYPE[1]  = IBM AT (80286/80386)\n";
}
// The line that makes the host run the binary under test, with %1 for the drop file. It ends in a
// newline, which a caller that replaces a line in an existing file has to cut off first.
const std::string kLogonCmd = std::string("LOGON_CMD              = ") + KESP_BINARY + " %1\n";
const std::string kStdio = "SPAWNOPT[LOGON]        = STDIO\n";

std::string json_config(const std::string& members) {
    return "{\"version\": 1, \"config\": {\"datadir\": \"data\"" + members + "}}";
}

// The tests share one pattern: write a sample board that passes, change one thing, run the check
// and look at the report and the exit code. A test that goes through several boards calls
// fresh_start() before each, so that one change does not leak into the next case.
class CheckTest : public ControlTest {
protected:
    // The sample board of make demo, in either layout, for the harness's
    // day; a WWIV 5 one with the wwiv.ini that runs the door.
    void write_sample(bool wwiv5) {
        LocalTime day{};
        // Weekday and day of the year are set by hand and must fit the date. December 22, 2026 is
        // a Tuesday, 2 when Sunday is 0. The day of the year also counts from 0: 334 days come
        // before December 1, and 21 more make 355.
        day.year = 2026, day.month = 12, day.day = 22, day.hour = 14, day.weekday = 2, day.yday = 355;
        Board b = wwiv5 ? wwiv5_board(day, harness_now()) : demo_board(day, harness_now());
        // The sample for WWIV 5 needs a wwiv.ini that already passes, or the tests that break
        // something else would also get its problem lines. A board with CONFIG.DAT gets none, and
        // a test that wants one there writes it itself.
        if (wwiv5) b.files.push_back({"wwiv.ini", wwiv_ini(kLogonCmd, kStdio)});
        write(b);
    }
    void cut(const std::string& name, size_t size) {
        // Keeps the first size bytes and drops the rest, as a write that broke off would leave the
        // file. A size beyond the file's length leaves it unchanged, so a table row must name
        // fewer bytes than the sample has, such as 1000 of the 5660 in CONFIG.DAT.
        std::string bytes = read_file(path(name));
        write_file(path(name), bytes.substr(0, size));
    }
};

TEST_F(CheckTest, SampleBoardsFromTheToolAreAllOk) {
    // The layout is used twice: as text added to the command line of kesp-mkbbs, where its leading
    // space separates it from the directory, and as the flag *layout, which is false for the empty
    // string of the WWIV 4.x board.
    for (const char* layout : {"", " --wwiv5"}) {
        const std::string dir = dir_ + "/bbs";
        // Both layouts are built in the same directory. Files left from the first would mix
        // CONFIG.DAT and config.json in one root, and the second round would no longer test a
        // board of one kind.
        std::filesystem::remove_all(dir);
        ASSERT_EQ(0, std::system((door_tool("kesp-mkbbs") + " " + dir + layout + " >/dev/null").c_str()));
        if (*layout) write_file(dir + "/wwiv.ini", wwiv_ini(kLogonCmd, kStdio));
        const std::string drop = *layout ? "chain.txt" : "CHAIN.TXT";
        // Taken after wwiv.ini is written and before the first run, so the comparison after the
        // inner loop covers what the checks do and not what the test prepared.
        const auto before = board_tree(dir);
        // Once with a drop file and once without: the sysop may run the check while no caller is
        // on, and the board has to pass both ways.
        for (const std::string& args : {drop, std::string()}) {
            int code = -1;
            const std::string report = run_check(dir, args, &code);
            EXPECT_EQ(0, code) << report;
            EXPECT_TRUE(flagged(report).empty()) << report;
            // The newline in front ties the count to the start of a line. Without it, a summary of
            // 10 problems would match as well.
            EXPECT_NE(std::string::npos, report.find("\n0 problems, 0 warnings.\n")) << report;
            EXPECT_NE(std::string::npos, report.find(*layout ? "config.json (WWIV 5)" : "CONFIG.DAT (WWIV 4.x)"));
            if (*layout) {
                EXPECT_TRUE(has_line(report, "ok", "wwiv.ini: LOGON_CMD = ")) << report;
            }
            // The caller's line comes from the drop file, so it can be expected when one was named
            // and not otherwise.
            if (!args.empty()) {
                EXPECT_NE(std::string::npos, report.find("caller: user 2 \"NIGHT OWL\""));
            }
        }
        EXPECT_EQ(before, board_tree(dir)) << layout;
    }
}

// The board a real WWIV 5 makes, as the host kit lays it out, with the
// sample KESP.CFG and the door as its logon event: a new board passes.
TEST_F(CheckTest, TheKitsNewWwiv5BoardPasses) {
    const char* kit_env = std::getenv("KESP_WWIV_HOST");
    // A variable that is set but empty counts as not set, and the kit is then looked for next to
    // the source directory.
    const std::string kit = kit_env && *kit_env ? kit_env : std::string(KESP_SOURCE_DIR) + "/../shared/wwiv-host";
    // The kit is optional, so its absence skips the test and does not fail it. This has to come
    // before tar, whose failure would end the test as an error.
    if (!file_exists(kit + "/board.tar.xz")) GTEST_SKIP() << "no WWIV 5 host kit at " << kit;
    ASSERT_EQ(0, std::system(("tar -xJf '" + kit + "/board.tar.xz' -C '" + dir_ + "'").c_str()));
    write_file(path("KESP.CFG"), read_file(std::string(KESP_SOURCE_DIR) + "/docs/KESP.CFG"));
    std::string ini = read_file(path("wwiv.ini"));
    // The newline in the search text demands the key at the start of a line, so a commented
    // ;LOGON_CMD is passed over. It also means that at points to the newline before the key, not
    // to the key.
    const size_t at = ini.find("\nLOGON_CMD");
    ASSERT_NE(std::string::npos, at);
    // Replaces from the key up to, but not including, the newline that ends its line. That newline
    // stays in the file, so the one at the end of kLogonCmd is cut off; with both, an empty line
    // would follow.
    ini.replace(at + 1, ini.find('\n', at + 1) - at - 1, kLogonCmd.substr(0, kLogonCmd.size() - 1));
    write_file(path("wwiv.ini"), ini);
    // chain.txt as the host writes it for a call on node 1: LF line ends
    // (line 20 CR LF), absolute directories without their separator.
    std::vector<std::string> chain = {"2", "ALICE CALLER", "Alice Caller", "", "36", "F", "100", "12/23/26",
                                      "80", "25", "10", "0", "0", "1", "1", "     600.00", dir_ + "/gfiles",
                                      dir_ + "/data", "inst-001.log", "38400\r", "0", "Lantern Hollow BBS",
                                      "Sam Sysop", "72000", "30", "0", "0", "0", "0", "8N1", "38400", "0"};
    std::string text;
    for (const std::string& l : chain) text += l + "\n";
    // Creates the whole chain of node directories, since writing the file needs its directory to
    // exist. Directories that are there already are no error.
    std::filesystem::create_directories(path("e/1/temp"));
    write_file(path("e/1/temp/chain.txt"), text);
    const auto before = board_tree(dir_);
    for (const std::string& args : {std::string(), std::string("e/1/temp/chain.txt")}) {
        int code = -1;
        const std::string report = run_check(dir_, args, &code);
        EXPECT_EQ(0, code) << report;
        // Together with the next expectation this pins the report down: one line is marked, and it
        // is the warning about zlog.dat. With the exit code of 0 above, it also shows that a
        // warning alone does not fail the check.
        EXPECT_EQ(1u, flagged(report).size()) << report;
        EXPECT_TRUE(has_line(report, "warning",
                             "data/zlog.dat not found; the host writes it at its first day change, and until then P "
                             "says so"))
            << report;
        EXPECT_TRUE(has_line(report, "ok", "KESP.CFG line 14: news file NEWS.TXT, 2 sections")) << report;
        if (!args.empty()) {
            EXPECT_TRUE(has_line(report, "ok", "caller: user 2 \"ALICE CALLER\"")) << report;
        }
    }
    EXPECT_EQ(before, board_tree(dir_));
}

// A broken board: what is done to it and the problem line it must give.
struct Broken {
    // Names the row in the output of a failed expectation, through SCOPED_TRACE. Rows that give
    // the same file and edit differ by it.
    const char* what;
    // Picks the sample board the edit is applied to, and with it the name of the drop file passed
    // to the check. The file names in the row must use the case of that layout: data/STATUS.DAT on
    // one, data/status.dat on the other.
    bool wwiv5;
    const char* file;  // relative to the board
    enum Edit { REMOVE, EMPTY, CUT, TEXT, FIRST_LINE, READ_ONLY, MAKE_DIR } edit;
    size_t keep;          // CUT: bytes kept
    std::string text;     // TEXT: the file's new bytes; FIRST_LINE: its first line
    // A pointer the row does not own. It must outlive the table, as a literal or the static
    // kDataDirTooLong does; the c_str() of a temporary string would dangle.
    const char* problem;  // a problem line holds it
};

// A data directory with no room for its separator in a path.
const std::string kDataDirTooLong = "host configuration: config.json \"datadir\" has " +
                                    std::to_string(PATH_BYTES - 1) + " characters, beyond the door's limit of " +
                                    std::to_string(PATH_BYTES - 2);

const Broken broken[] = {
    {"not a BBS root", false, "CONFIG.DAT", Broken::REMOVE, 0, "",
     "holds neither config.json (WWIV 5) nor CONFIG.DAT (WWIV 4.x); run kesp --check in the BBS root"},
    {"empty CONFIG.DAT", false, "CONFIG.DAT", Broken::EMPTY, 0, "", "host configuration: CONFIG.DAT is empty"},
    {"short CONFIG.DAT", false, "CONFIG.DAT", Broken::CUT, 1000, "",
     "host configuration: CONFIG.DAT is cut short: 1000 of 5660 bytes"},
    {"no STATUS.DAT", false, "data/STATUS.DAT", Broken::REMOVE, 0, "", "STATUS.DAT: data/STATUS.DAT not found"},
    {"no status.dat", true, "data/status.dat", Broken::REMOVE, 0, "", "STATUS.DAT: data/status.dat not found"},
    {"empty STATUS.DAT", false, "data/STATUS.DAT", Broken::EMPTY, 0, "", "STATUS.DAT: data/STATUS.DAT is empty"},
    {"short STATUS.DAT", false, "data/STATUS.DAT", Broken::CUT, 80, "",
     "STATUS.DAT: data/STATUS.DAT is cut short: 80 of 151 bytes"},
    {"no USER.LST", false, "data/USER.LST", Broken::REMOVE, 0, "", "USER.LST: data/USER.LST not found"},
    {"empty user.lst", true, "data/user.lst", Broken::EMPTY, 0, "", "USER.LST: data/user.lst is empty"},
    {"short USER.LST", false, "data/USER.LST", Broken::CUT, 3 * 1024 + 100, "",
     "USER.LST: data/USER.LST is cut short: 3172 bytes, not a whole number of 1024-byte records"},
    {"empty ZLOG.DAT", false, "data/ZLOG.DAT", Broken::EMPTY, 0, "", "ZLOG.DAT: data/ZLOG.DAT is empty"},
    {"short ZLOG.DAT", false, "data/ZLOG.DAT", Broken::CUT, 50, "", "ZLOG.DAT: data/ZLOG.DAT is cut short: 50 bytes"},
    {"empty NETWORKS.DAT", false, "data/NETWORKS.DAT", Broken::EMPTY, 0, "",
     "NETWORKS.DAT: data/NETWORKS.DAT is empty"},
    {"short NETWORKS.DAT", false, "data/NETWORKS.DAT", Broken::CUT, 60, "",
     "NETWORKS.DAT: data/NETWORKS.DAT is cut short: 60 bytes"},
    {"no CALLOUT.NET", false, "net/wwivnet/CALLOUT.NET", Broken::REMOVE, 0, "",
     "WWIVnet CALLOUT.NET: net/wwivnet/CALLOUT.NET not found"},
    {"no contact.net", true, "net/wwivnet/contact.net", Broken::REMOVE, 0, "",
     "WWIVnet CONTACT.NET: net/wwivnet/contact.net not found"},
    {"short CONTACT.NET", false, "net/wwivnet/CONTACT.NET", Broken::CUT, 40, "",
     "WWIVnet CONTACT.NET: net/wwivnet/CONTACT.NET is cut short: 40 bytes"},
    {"no KESP.CFG", false, "KESP.CFG", Broken::REMOVE, 0, "",
     "KESP.CFG: not found; every switch is off and only About is offered; copy the sample and switch on what you "
     "want: cp /usr/share/kesp/KESP.CFG ."},
    {"short KESP.CFG", false, "KESP.CFG", Broken::TEXT, 0, "kesp\r\nswitches\r\n1\r\n1\r\n1\r\n",
     "KESP.CFG: only 5 of its 14 lines; the switches of lines 6 to 13 read as off and line 14, the news file, is "
     "missing"},
    {"KESP.CFG without line 14", false, "KESP.CFG", Broken::TEXT, 0,
     "kesp\r\nswitches\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n0\r\n0\r\n",
     "KESP.CFG: only 13 of its 14 lines; line 14, the news file, is missing, so there is no news"},
    {"no news file", false, "NEWS.TXT", Broken::REMOVE, 0, "", "KESP.CFG line 14: news file NEWS.TXT not found"},
    {"read-only BBS root", false, "", Broken::READ_ONLY, 0, "", "KESPLAST.DAT: cannot be written by user "},
    // The reason, and the fix for a directory the user owns (this test's).
    {"read-only BBS root: KESPVIST.DAT", false, "", Broken::READ_ONLY, 0, "",
     ": Permission denied (EACCES); each caller's own last visit is not kept; fix: chmod u+w /"},
    {"wwiv.ini on a board with CONFIG.DAT", false, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini(kLogonCmd, ";SPAWNOPT[LOGON] = STDIO\n"),
     "wwiv.ini: SPAWNOPT[LOGON] is not set in [WWIV], so the host does not connect the door to the caller"},
    {"bulletin pointing nowhere", false, "bulletins/files.txt", Broken::REMOVE, 0, "",
     "bulletin 3 \"File areas\": its file bulletins/files.txt not found"},
    {"a drop file of one line", false, "CHAIN.TXT", Broken::TEXT, 0, "2\r\n",
     "drop file: CHAIN.TXT has 1 line; lines 2 to 21 read as empty"},
    {"caller beyond USER.LST", false, "CHAIN.TXT", Broken::FIRST_LINE, 0, "900",
     "caller: user 900 \"NIGHT OWL\" is not in USER.LST (users 1 to 39)"},
    {"chain.txt between calls", true, "chain.txt", Broken::REMOVE, 0, "",
     "drop file: chain.txt cannot be opened: No such file or directory (ENOENT); a WWIV 5 host writes chain.txt in "
     "e/N/temp/ only while a call runs there"},

    // wwiv.ini: each way the host would not run the door for a caller.
    {"LOGON_CMD empty", true, "wwiv.ini", Broken::TEXT, 0, wwiv_ini("LOGON_CMD = \n", kStdio),
     "wwiv.ini: LOGON_CMD is empty, so the host runs no logon event; write: LOGON_CMD = "},
    {"LOGON_CMD outside [WWIV]", true, "wwiv.ini", Broken::TEXT, 0, wwiv_ini("", kStdio) + "[OTHER]\n" + kLogonCmd,
     "wwiv.ini: LOGON_CMD is not set in [WWIV], so the host runs no logon event; write: LOGON_CMD = "},
    {"LOGON_CMD names a missing file", true, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini("LOGON_CMD = /usr/local/bin/kesp-not-installed %1\n", kStdio),
     "wwiv.ini: LOGON_CMD names /usr/local/bin/kesp-not-installed, which is not there; write: LOGON_CMD = "},
    {"LOGON_CMD names a file that is not executable", true, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini("LOGON_CMD = ./KESP.CFG %1\n", kStdio),
     "wwiv.ini: LOGON_CMD names ./KESP.CFG, which is not an executable file; write: LOGON_CMD = "},
    {"LOGON_CMD names a directory", true, "wwiv.ini", Broken::TEXT, 0, wwiv_ini("LOGON_CMD = ./data %1\n", kStdio),
     "wwiv.ini: LOGON_CMD names ./data, which is not an executable file; write: LOGON_CMD = "},
    {"LOGON_CMD a bare name off the search path", true, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini("LOGON_CMD = kesp-not-on-any-path %1\n", kStdio),
     "wwiv.ini: LOGON_CMD names kesp-not-on-any-path, which is not there; write: LOGON_CMD = "},
    {"LOGON_CMD without %1", true, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini(std::string("LOGON_CMD = ") + KESP_BINARY + "\n", kStdio),
     "does not pass %1, the drop file, so callers get the door's usage line; write: LOGON_CMD = "},
    {"LOGON_CMD a WWIV script", true, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini("LOGON_CMD = @basic:logon.bas\n", kStdio),
     "wwiv.ini: LOGON_CMD runs the WWIV script @basic:logon.bas, not the door; write: LOGON_CMD = "},
    {"SPAWNOPT[LOGON] not STDIO", true, "wwiv.ini", Broken::TEXT, 0,
     wwiv_ini(kLogonCmd, "SPAWNOPT[LOGON] = FOSSIL,NOHUP ; old\n"),
     "wwiv.ini: SPAWNOPT[LOGON] is \"FOSSIL,NOHUP\", so the host does not connect the door to the caller; write: "
     "SPAWNOPT[LOGON] = STDIO"},
    {"SPAWNOPT[LOGON] missing", true, "wwiv.ini", Broken::TEXT, 0, wwiv_ini(kLogonCmd, ";SPAWNOPT[LOGON] = STDIO\n"),
     "wwiv.ini: SPAWNOPT[LOGON] is not set in [WWIV], so the host does not connect the door to the caller; write: "
     "SPAWNOPT[LOGON] = STDIO"},

    // config.json: each refusal names what it could not use.
    {"config.json not JSON", true, "config.json", Broken::TEXT, 0, "{\"config\": ",
     "host configuration: config.json is not JSON: parse error at line 1, column 12: syntax error while parsing "
     "value - unexpected end of input"},
    {"config.json empty", true, "config.json", Broken::EMPTY, 0, "", "host configuration: config.json is empty"},
    {"config.json a directory", true, "config.json", Broken::MAKE_DIR, 0, "",
     "host configuration: config.json cannot be read: Is a directory (EISDIR)"},
    {"config.json huge", true, "config.json", Broken::TEXT, 0, json_config(",\"x\": \"" + std::string(2 << 20, 'x') + "\""),
     "bytes, beyond the 1048576 of any real configuration"},
    {"config.json without config", true, "config.json", Broken::TEXT, 0, "{\"version\": 1}",
     "host configuration: config.json holds no \"config\" object"},
    {"config.json without datadir", true, "config.json", Broken::TEXT, 0, "{\"config\": {\"systemname\": \"X\"}}",
     "host configuration: config.json gives no \"datadir\""},
    {"config.json datadir too long", true, "config.json", Broken::TEXT, 0,
     "{\"config\": {\"datadir\": \"" + std::string(PATH_BYTES - 1, 'd') + "\"}}",
     kDataDirTooLong.c_str()},
    {"config.json system name not a text", true, "config.json", Broken::TEXT, 0, json_config(",\"systemname\": 42"),
     "host configuration: config.json \"systemname\" is not a text"},
    {"config.json maxusers a text", true, "config.json", Broken::TEXT, 0, json_config(",\"maxusers\": \"500\""),
     "host configuration: config.json \"maxusers\" is not a whole number from 0 to 65535"},
    {"config.json chat hours beyond the day", true, "config.json", Broken::TEXT, 0,
     json_config(",\"sysophightime\": 5000"),
     "host configuration: config.json \"sysophightime\" is 5000, beyond its limit of 0 to 1440"},
    {"config.json maxusers negative", true, "config.json", Broken::TEXT, 0, json_config(",\"maxusers\": -1"),
     "host configuration: config.json \"maxusers\" is -1, beyond its limit of 0 to 65535"},
    {"config.json NUL in a name", true, "config.json", Broken::TEXT, 0, json_config(",\"sysopname\": \"a\\u0000b\""),
     "host configuration: config.json \"sysopname\" holds a NUL character"},
};

TEST_F(CheckTest, EachBrokenBoardGivesItsProblemAndFails) {
    // The sample passes on its own, as the test of the tool's boards shows, so a problem found
    // here comes from the row's edit. A new kind of broken board needs a row in the table and, if
    // no edit fits, a case in the switch.
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        fresh_start();
        write_sample(b.wwiv5);
        switch (b.edit) {
            // Asserting the removal catches a row with a wrong file name. Otherwise the board
            // would stay whole and the failure would seem to lie in the check.
            case Broken::REMOVE: ASSERT_EQ(0, std::remove(path(b.file).c_str())); break;
            case Broken::EMPTY: write_file(path(b.file), ""); break;
            case Broken::CUT: cut(b.file, b.keep); break;
            case Broken::TEXT: write_file(path(b.file), b.text); break;
            case Broken::FIRST_LINE: {
                const std::string old = read_file(path(b.file));
                // Keeps everything from the first carriage return on, so the other lines stay as
                // they were: "2\r\n..." becomes "900\r\n...". The file must hold a carriage
                // return, because substr throws when find returns npos.
                write_file(path(b.file), b.text + old.substr(old.find('\r')));
                break;
            }
            // This edit concerns the whole board, so its rows leave the file name empty. Two rows
            // use it, one for the problem line of KESPLAST.DAT and one for the reason and the
            // remedy given for KESPVIST.DAT.
            case Broken::READ_ONLY: harness_read_only(true); break;
            case Broken::MAKE_DIR:
                // The file has to go first, since mkdir fails while something of that name exists.
                // The check then finds the name but cannot read it, which is another problem than
                // a file that is not there.
                ASSERT_EQ(0, std::remove(path(b.file).c_str()));
                ASSERT_EQ(0, mkdir(path(b.file).c_str(), 0755));
                break;
        }
        // The snapshot is of the board already broken: the check reports what is wrong and must
        // not repair it, create the lacking file or write one of its own.
        const auto before = board_tree(dir_);
        const DoorRun r = harness_run(dir_, {"--check", b.wwiv5 ? "chain.txt" : "CHAIN.TXT"});
        EXPECT_EQ(1, r.exit_code);
        // The row's problem must be among the lines, but others may stand beside it, because one
        // fault can have several effects. A read-only root, for example, affects KESPLAST.DAT and
        // KESPVIST.DAT alike.
        EXPECT_TRUE(has_line(r.output, "problem", b.problem)) << r.output;
        EXPECT_EQ(std::string::npos, r.output.find("\n0 problems")) << r.output;
        EXPECT_EQ(before, board_tree(dir_));
    }
}

// What a board has not made yet, or a sysop may mean, is a warning: the
// check still passes, and says why.
TEST_F(CheckTest, WarningsAloneStillPass) {
    const std::string name63 = "The Lantern Hollow Bulletin Board System of Greater Springfield";
    // The expected warning quotes this length, so an edit to the name that changes it stops here
    // and not at a puzzling mismatch below. The first 50 characters, which the door shows, end in
    // "of Greate".
    ASSERT_EQ(63u, name63.size());
    // Each row must lead to exactly one warning, as the summary is compared too. That is why the
    // row with two bad dates, ~1/5/26 and ~02/29/27, expects one line that ends in "(nor do
    // others)". The dates are chosen around the sample's day: 12/20/26 is two days past, 01/05/27
    // is still to come.
    const struct {
        const char* what;
        bool wwiv5;
        const char* file;
        std::string text;  // nullptr-like empty with remove: the file goes
        // Decides between deleting the file and replacing its whole content with text. When it is
        // set, text is not used.
        bool remove;
        const char* warning;
    } cases[] = {
        {"no ZLOG.DAT", false, "data/ZLOG.DAT", "", true,
         "ZLOG.DAT: data/ZLOG.DAT not found; the host writes it at its first day change, and until then P says so"},
        {"no zlog.dat", true, "data/zlog.dat", "", true, "ZLOG.DAT: data/zlog.dat not found; the host writes it"},
        {"news without a dated section", false, "NEWS.TXT", "Welcome to the board!\r\nNo dates here.\r\n", false,
         "KESP.CFG line 14: news file NEWS.TXT has no dated section (a line ~mm/dd/yy starts each), so callers see "
         "none of it"},
        {"news with a date that does not parse", false, "NEWS.TXT",
         "Intro\r\n~12/20/26 Good\r\ntext\r\n~12/32/26 Bad day\r\nmore\r\n", false,
         "KESP.CFG line 14: news file NEWS.TXT line 4 \"~12/32/26 Bad day\" does not start with a date mm/dd/yy; "
         "callers may never see that section"},
        {"news dated 1/5/26", false, "NEWS.TXT", "~1/5/26 Short\r\ntext\r\n~02/29/27 Not a leap year\r\n", false,
         "line 1 \"~1/5/26 Short\" does not start with a date mm/dd/yy (nor do others)"},
        {"news with a four-digit year", false, "NEWS.TXT", "~12/20/26 Old\r\nx\r\n~12/21/2026 New\r\nx\r\n", false,
         "KESP.CFG line 14: news file NEWS.TXT line 3 \"~12/21/2026 New\" has a four-digit year; this door reads it "
         "as that year"},
        {"news dated after today", false, "NEWS.TXT", "~12/20/26 Old\r\nx\r\n~01/05/27 Soon\r\nx\r\n", false,
         "KESP.CFG line 14: news file NEWS.TXT line 3 \"~01/05/27 Soon\" is dated after today; every call shows it "
         "as new until that day has passed"},
        {"a 63-character system name", true, "config.json", json_config(",\"sysopname\": \"Sam\", \"systemname\": \"" + name63 + "\""), false,
         "host configuration: config.json \"systemname\" has 63 characters; the door has room for 50 and shows the "
         "first 50"},
        {"LOGON_CMD another program", true, "wwiv.ini", wwiv_ini("LOGON_CMD = /bin/sh -c 'kesp %1'\n", kStdio),
         false, "wwiv.ini: LOGON_CMD runs /bin/sh, not this door"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_start();
        write_sample(c.wwiv5);
        if (c.remove)
            ASSERT_EQ(0, std::remove(path(c.file).c_str()));
        else
            write_file(path(c.file), c.text);
        // Runs without a drop file, so the lines about the drop file and its caller play no part
        // in the warning count.
        const DoorRun r = harness_run(dir_, {"--check"});
        EXPECT_EQ(0, r.exit_code) << r.output;
        EXPECT_TRUE(has_line(r.output, "warning", c.warning)) << r.output;
        EXPECT_NE(std::string::npos, r.output.find("0 problems, 1 warning.")) << r.output;
    }

    // A count line that promises more greetings than there are, and a
    // switch that is not a number.
    fresh_start();
    write_sample(false);
    write_file(path("KESPGRT.TXT"), "5\r\nHello\r\nHi\r\n");
    std::string cfg = read_file(path("KESP.CFG"));
    cfg.replace(cfg.find("\r\n0\r\n"), 5, "\r\nno\r\n");
    write_file(path("KESP.CFG"), cfg);
    const DoorRun r = harness_run(dir_, {"--check"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos,
              r.output.find("warning  KESPGRT.TXT: its first line counts 5 greetings, the file holds 2"));
    // A switch that is not a number reads as off, and the report says both. The text is matched
    // with its mark and spacing, so a change to the report's columns shows up here.
    EXPECT_NE(std::string::npos, r.output.find("warning  KESP.CFG line 11: top ten shows user 1        off "
                                               "(not a number)"))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find("0 problems, 2 warnings."));
}

// The spawn options of the logon event on each system: which way the host
// reaches the door, and whether LOGON_CMD takes that way.
TEST_F(CheckTest, SpawnOptionsSayHowTheHostReachesTheDoor) {
    // The command a socket mode needs: the host puts the name of its socket in place of %Z and the
    // drop file in place of %1. Rows combine it with the right and the wrong SPAWNOPT to test both
    // halves of the setting against each other.
    const std::string socket_cmd = std::string("LOGON_CMD = ") + KESP_BINARY + " --socket %Z %1\n";
    // Used whole where the advice is just this line. The row that names two modes words its advice
    // differently and takes substr(7), which drops "write: " and leaves the setting itself.
    const std::string to_stdio = "write: SPAWNOPT[LOGON] = STDIO";
    // The expected line is split in two because the advice may contain the full path of the door,
    // which depends on the build. The part before the path is in line, the part after it in fix;
    // an empty fix asks for nothing more than a line end.
    const struct {
        const char* what;
        const char* system;
        std::string ini;  // the lines for LOGON_CMD and SPAWNOPT[LOGON]
        // Also settles the expected exit code: "problem" means 1, while "ok" and "warning" mean 0.
        const char* mark;
        std::string line;  // a line of the report with this mark holds it ...
        std::string fix;   // ... and ends with this: the door's path comes before it
    } cases[] = {
        {"UNIX_SOCK on Linux", "Linux", socket_cmd + "SPAWNOPT[LOGON] = UNIX_SOCK\n", "ok",
         "wwiv.ini: SPAWNOPT[LOGON] = UNIX_SOCK: the call runs over the host's Unix socket (--socket %Z)", ""},
        {"LISTEN_SOCK on Linux", "Linux", socket_cmd + "SPAWNOPT[LOGON] = LISTEN_SOCK\n", "warning",
         "wwiv.ini: STDIO serves callers better on Linux: the host's socket relay moves about 10 KiB a second and "
         "kills the door when the caller hangs up; write: SPAWNOPT[LOGON] = STDIO and LOGON_CMD = ",
         "kesp %1"},
        {"LISTEN_SOCK on Windows", "Windows", socket_cmd + "SPAWNOPT[LOGON] = listen_sock\n", "ok",
         "wwiv.ini: SPAWNOPT[LOGON] = listen_sock: the call runs over the host's port on 127.0.0.1 (--socket %Z)",
         ""},
        {"a socket mode without --socket", "Windows", kLogonCmd + "SPAWNOPT[LOGON] = UNIX_SOCK\n", "problem",
         "wwiv.ini: SPAWNOPT[LOGON] = UNIX_SOCK relays the caller over a socket the host names in %Z, but LOGON_CMD "
         "does not pass --socket %Z, so the door never reaches the caller; write: LOGON_CMD = ",
         "kesp --socket %Z %1"},
        {"--socket with STDIO", "Linux", socket_cmd + kStdio, "problem",
         "wwiv.ini: LOGON_CMD passes --socket %Z, but with SPAWNOPT[LOGON] = STDIO the host opens no socket and %Z "
         "is empty; write: LOGON_CMD = ",
         "kesp %1"},
        {"STDIO and a socket mode", "Linux", kLogonCmd + "SPAWNOPT[LOGON] = STDIO,UNIX_SOCK\n", "problem",
         "wwiv.ini: SPAWNOPT[LOGON] = STDIO,UNIX_SOCK names STDIO and UNIX_SOCK together; write one: SPAWNOPT[LOGON] = STDIO",
         to_stdio.substr(7)},
        {"SOCK_PORT", "Windows", socket_cmd + "SPAWNOPT[LOGON] = SOCK_PORT\n", "problem",
         "wwiv.ini: SPAWNOPT[LOGON] = SOCK_PORT: SOCK_PORT means nothing in wwiv.ini (its socket modes are "
         "LISTEN_SOCK and UNIX_SOCK), so the host runs the logon event with neither STDIO nor a socket; " + to_stdio,
         to_stdio},
        {"SOCK_UNIX", "Linux", kLogonCmd + "SPAWNOPT[LOGON] = NOHUP, sock_unix\n", "problem",
         "SOCK_UNIX means nothing in wwiv.ini", to_stdio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_start();
        write_sample(true);
        write_file(path("wwiv.ini"), wwiv_ini(c.ini, ""));
        // The advice depends on the system the check believes it runs on. Setting the name here
        // lets one machine test the answers for both Linux and Windows.
        platform.system_name = c.system;
        const DoorRun r = harness_run(dir_, {"--check"});
        EXPECT_TRUE(has_line(r.output, c.mark, c.line)) << r.output;
        // The search for the fix starts where the line was found, so an equal text earlier in the
        // report does not count. If the line is absent, the inner find gives npos, the outer
        // search finds nothing, and this expectation fails too.
        EXPECT_NE(std::string::npos, r.output.find(c.fix + "\n", r.output.find(c.line))) << r.output;
        EXPECT_EQ(std::string(c.mark) == "problem" ? 1 : 0, r.exit_code) << r.output;
        // True when the call would really run over a socket on Linux: a mode ending in _SOCK at
        // the end of its line, --socket in the command, and the system Linux. The first two rows
        // meet this. UNIX_SOCK on Linux therefore gives an ok line and also the advice to prefer
        // STDIO.
        const bool socket_on_linux = c.ini.find("_SOCK\n") != std::string::npos &&
                                     c.ini.find("--socket") != std::string::npos && std::string(c.system) == "Linux";
        // Compared as equal and not just expected, so the advice must also stay away in the other
        // rows, such as LISTEN_SOCK on Windows, where a socket is fine.
        EXPECT_EQ(socket_on_linux, has_line(r.output, "warning", "STDIO serves callers better on Linux")) << r.output;
    }
}

// What a sysop writes on purpose or a host writes its own way is ok.
TEST_F(CheckTest, NoNewsAndTheHostsOwnPathsAreOk) {
    write_sample(false);
    // Line 14 empty: the sample's comment says that is "no news".
    std::string cfg = read_file(path("KESP.CFG"));
    const size_t news = cfg.find("NEWS.TXT\r\n");
    ASSERT_NE(std::string::npos, news);
    cfg.erase(news, 8);
    write_file(path("KESP.CFG"), cfg);
    // The drop file names the data directory absolutely, the configuration
    // relatively: the same directory.
    std::string drop = read_file(path("CHAIN.TXT"));
    const size_t data = drop.find("\r\ndata/\r\n");
    ASSERT_NE(std::string::npos, data) << drop;
    // The 9 characters replaced are "data/" with the line ends around it. The new path is
    // absolute, has "/./" in it and lacks the last separator, so a comparison of the two spellings
    // would fail although the directory is the same.
    drop.replace(data, 9, "\r\n" + dir_ + "/./data\r\n");
    write_file(path("CHAIN.TXT"), drop);
    const DoorRun r = harness_run(dir_, {"--check", "CHAIN.TXT"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(flagged(r.output).empty()) << r.output;
    EXPECT_TRUE(has_line(r.output, "ok", "KESP.CFG line 14: no news file (no news)")) << r.output;
    // The report shows the root with links resolved, so the expected path is made canonical too;
    // the temporary directory may itself be reached through a link.
    EXPECT_TRUE(has_line(r.output, "ok", "BBS root: " + std::filesystem::canonical(dir_).string() + " (WWIV 4.x)"));
}

// A link at one of the door's own files is said, as a warning: it is
// never read through, and the next save replaces it.
TEST_F(CheckTest, ALinkAtAnOwnFileIsAWarning) {
    write_sample(false);
    const std::string outside = make_temp_dir();
    write_file(outside + "/secret", "not the door's");
    for (const char* name : {"KESPLAST.DAT", "KESPVIST.DAT", "KESPBULL.DAT"}) {
        // symlink fails if the name exists, so a file the sample may have made goes first. This
        // remove does not mind when there is none, unlike std::remove under an assertion.
        std::filesystem::remove(path(name));
        ASSERT_EQ(0, symlink((outside + "/secret").c_str(), path(name).c_str())) << name;
    }
    const DoorRun r = harness_run(dir_, {"--check", "CHAIN.TXT"});
    for (const char* name : {"KESPLAST.DAT", "KESPVIST.DAT", "KESPBULL.DAT"}) {
        EXPECT_TRUE(has_line(r.output, "warning", std::string(name) + ": a link, not a file of the door's own"))
            << r.output;
    }
    // Read through its own path after the run, this shows that the check did not write to the
    // target of the links.
    EXPECT_EQ("not the door's", read_file(outside + "/secret"));
}

// A user's handle and a bulletin's title are shown, never obeyed.
TEST_F(CheckTest, TextsFromTheBoardCannotSteerTheSysopsTerminal) {
    LocalTime day{};
    day.year = 2026, day.month = 12, day.day = 22, day.hour = 14, day.weekday = 2, day.yday = 355;
    Board b = demo_board(day, harness_now());
    // The escape byte and "[2J" after it would clear the screen of a terminal. The handle is set
    // in the user record and in the drop file, so the two agree and the caller's line can be ok.
    user(b, 2).set_text(USER_HANDLE, "NIGHT\x1b[2JOWL");
    set_drop(b, DROP_HANDLE, "NIGHT\x1b[2JOWL");
    write(b);
    const DoorRun r = harness_run(dir_, {"--check", "CHAIN.TXT"});
    // Looks for the escape byte in the whole report, not just the caller's line, as the handle
    // might be shown elsewhere too. The next expectation shows what stands in its place: one dot
    // for the one byte, with the harmless "[2J" kept as text.
    EXPECT_EQ(std::string::npos, r.output.find('\x1b')) << r.output;
    EXPECT_TRUE(has_line(r.output, "ok", "caller: user 2 \"NIGHT.[2JOWL\"")) << r.output;
}

// Outside a BBS root the check says where it looked and what for, and
// nothing else.
TEST_F(CheckTest, OutsideABbsRootItSaysWhereItLooked) {
    // An unrelated file makes this an ordinary directory with something in it, which still must
    // not be taken for a board.
    write_file(path("notes.txt"), "not a board\n");
    const DoorRun r = harness_run(dir_, {"--check"});
    EXPECT_EQ(1, r.exit_code);
    // Compares the complete output, so one more line would fail the test: with no root found,
    // problems about each file of a board would only hide the cause. The summary uses the singular
    // for one problem.
    EXPECT_EQ("problem  BBS root: " + std::filesystem::canonical(dir_).string() +
                  " holds neither config.json (WWIV 5) nor CONFIG.DAT (WWIV 4.x); run kesp --check in the BBS root, "
                  "the directory the host starts the door in\n1 problem, 0 warnings.\n",
              r.output);
}

// A config.json the system will not read: the system's own words.
TEST_F(CheckTest, AConfigJsonReadThatFailsGivesTheSystemError) {
    write_sample(true);
    // Must come after write_sample(), so that the board is complete on disk before files begin to
    // fail. The file is there and well formed, so the report has to give the read error and not
    // call it missing, empty or bad JSON.
    harness_fail_files_after(0);
    const DoorRun r = harness_run(dir_, {"--check"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(has_line(r.output, "problem", "host configuration: config.json cannot be read: Input/output error (EIO)"))
        << r.output;
}

}  // namespace
