// kesp --check: the sample boards report nothing wrong, each kind of
// broken board names its problem and fails, and no run changes a byte.
#include <sys/wait.h>

#include <cstdio>

#include "control_test.h"

namespace {

// The lines of a report that carry a mark other than ok.
std::vector<std::string> flagged(const std::string& report) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < report.size()) {
        size_t end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(at, end - at);
        if (line.rfind("warning ", 0) == 0 || line.rfind("problem ", 0) == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

std::string door_tool(const char* name) {
    std::string door = KESP_BINARY;
    return door.substr(0, door.rfind('/') + 1) + name;
}

// The real binary's report in dir, and its exit code.
std::string run_check(const std::string& dir, const std::string& args, int* code) {
    const std::string cmd = "cd '" + dir + "' && '" + KESP_BINARY + "' --check " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = p ? pclose(p) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class CheckTest : public ControlTest {
protected:
    // The sample board of make demo, in either layout, for the harness's day.
    void write_sample(bool wwiv5) {
        LocalTime day{};
        day.year = 2026, day.month = 12, day.day = 22, day.hour = 14, day.weekday = 2, day.yday = 355;
        write(wwiv5 ? wwiv5_board(day, harness_now()) : demo_board(day, harness_now()));
    }
    void cut(const std::string& name, size_t size) {
        std::string bytes = read_file(path(name));
        write_file(path(name), bytes.substr(0, size));
    }
};

TEST_F(CheckTest, SampleBoardsFromTheToolAreAllOk) {
    for (const char* layout : {"", " --wwiv5"}) {
        const std::string dir = make_temp_dir() + "/bbs";
        ASSERT_EQ(0, std::system((door_tool("kesp-mkbbs") + " " + dir + layout + " >/dev/null").c_str()));
        const std::string drop = *layout ? "chain.txt" : "CHAIN.TXT";
        const auto before = board_tree(dir);
        for (const std::string& args : {drop, std::string()}) {
            int code = -1;
            const std::string report = run_check(dir, args, &code);
            EXPECT_EQ(0, code) << report;
            EXPECT_TRUE(flagged(report).empty()) << report;
            EXPECT_NE(std::string::npos, report.find("\n0 problems, 0 warnings.\n")) << report;
            EXPECT_NE(std::string::npos, report.find(*layout ? "config.json (WWIV 5)" : "CONFIG.DAT (WWIV 4.x)"));
            if (!args.empty()) {
                EXPECT_NE(std::string::npos, report.find("caller: user 2 \"NIGHT OWL\""));
            }
        }
        EXPECT_EQ(before, board_tree(dir)) << layout;
    }
}

// A broken board: what is done to it and the problem line it must give.
struct Broken {
    const char* what;
    bool wwiv5;
    const char* file;  // relative to the board
    enum Edit { REMOVE, EMPTY, CUT, TEXT, FIRST_LINE, READ_ONLY } edit;
    size_t keep;          // CUT: bytes kept
    const char* text;     // TEXT: the file's new bytes; FIRST_LINE: its first line
    const char* problem;  // the line, after its mark
};

const Broken broken[] = {
    {"no host configuration", false, "CONFIG.DAT", Broken::REMOVE, 0, nullptr,
     "host configuration: neither config.json nor CONFIG.DAT found"},
    {"empty CONFIG.DAT", false, "CONFIG.DAT", Broken::EMPTY, 0, nullptr, "host configuration: CONFIG.DAT is empty"},
    {"short CONFIG.DAT", false, "CONFIG.DAT", Broken::CUT, 1000, nullptr,
     "host configuration: CONFIG.DAT is cut short: 1000 of 5660 bytes"},
    {"config.json not JSON", true, "config.json", Broken::TEXT, 0, "{\"config\": ",
     "host configuration: config.json cannot be used"},
    {"no STATUS.DAT", false, "data/STATUS.DAT", Broken::REMOVE, 0, nullptr, "STATUS.DAT: data/STATUS.DAT not found"},
    {"empty STATUS.DAT", false, "data/STATUS.DAT", Broken::EMPTY, 0, nullptr,
     "STATUS.DAT: data/STATUS.DAT is empty"},
    {"short STATUS.DAT", false, "data/STATUS.DAT", Broken::CUT, 80, nullptr,
     "STATUS.DAT: data/STATUS.DAT is cut short: 80 of 151 bytes"},
    {"no USER.LST", false, "data/USER.LST", Broken::REMOVE, 0, nullptr, "USER.LST: data/USER.LST not found"},
    {"empty user.lst", true, "data/user.lst", Broken::EMPTY, 0, nullptr, "USER.LST: data/user.lst is empty"},
    {"short USER.LST", false, "data/USER.LST", Broken::CUT, 3 * 1024 + 100, nullptr,
     "USER.LST: data/USER.LST is cut short: 3172 bytes, not a whole number of 1024-byte records"},
    {"no ZLOG.DAT", false, "data/ZLOG.DAT", Broken::REMOVE, 0, nullptr, "ZLOG.DAT: data/ZLOG.DAT not found"},
    {"empty ZLOG.DAT", false, "data/ZLOG.DAT", Broken::EMPTY, 0, nullptr, "ZLOG.DAT: data/ZLOG.DAT is empty"},
    {"short ZLOG.DAT", false, "data/ZLOG.DAT", Broken::CUT, 50, nullptr,
     "ZLOG.DAT: data/ZLOG.DAT is cut short: 50 bytes"},
    {"empty NETWORKS.DAT", false, "data/NETWORKS.DAT", Broken::EMPTY, 0, nullptr,
     "NETWORKS.DAT: data/NETWORKS.DAT is empty"},
    {"short NETWORKS.DAT", false, "data/NETWORKS.DAT", Broken::CUT, 60, nullptr,
     "NETWORKS.DAT: data/NETWORKS.DAT is cut short: 60 bytes"},
    {"no CALLOUT.NET", false, "net/wwivnet/CALLOUT.NET", Broken::REMOVE, 0, nullptr,
     "WWIVnet CALLOUT.NET: net/wwivnet/CALLOUT.NET not found"},
    {"no contact.net", true, "net/wwivnet/contact.net", Broken::REMOVE, 0, nullptr,
     "WWIVnet CONTACT.NET: net/wwivnet/CONTACT.NET not found"},
    {"short CONTACT.NET", false, "net/wwivnet/CONTACT.NET", Broken::CUT, 40, nullptr,
     "WWIVnet CONTACT.NET: net/wwivnet/CONTACT.NET is cut short: 40 bytes"},
    {"no KESP.CFG", false, "KESP.CFG", Broken::REMOVE, 0, nullptr,
     "KESP.CFG: not found; every switch is off and only About is offered"},
    {"short KESP.CFG", false, "KESP.CFG", Broken::TEXT, 0, "kesp\r\nswitches\r\n1\r\n1\r\n1\r\n",
     "KESP.CFG: only 5 of its 14 lines; the missing lines read as off"},
    {"no news file", false, "NEWS.TXT", Broken::REMOVE, 0, nullptr, "KESP.CFG line 14: news file NEWS.TXT not found"},
    {"read-only BBS root", false, "", Broken::READ_ONLY, 0, nullptr,
     "KESPLAST.DAT: cannot be written; callers' last visits are not kept"},
    {"bulletin pointing nowhere", false, "bulletins/files.txt", Broken::REMOVE, 0, nullptr,
     "bulletin 3 \"File areas\": its file bulletins/files.txt not found"},
    {"caller beyond USER.LST", false, "CHAIN.TXT", Broken::FIRST_LINE, 0, "900",
     "caller: user 900 \"NIGHT OWL\" is not in USER.LST (users 1 to 39)"},
};

TEST_F(CheckTest, EachBrokenBoardGivesItsProblemAndFails) {
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        fresh_start();
        write_sample(b.wwiv5);
        switch (b.edit) {
            case Broken::REMOVE: ASSERT_EQ(0, std::remove(path(b.file).c_str())); break;
            case Broken::EMPTY: write_file(path(b.file), ""); break;
            case Broken::CUT: cut(b.file, b.keep); break;
            case Broken::TEXT: write_file(path(b.file), b.text); break;
            case Broken::FIRST_LINE: {
                const std::string old = read_file(path(b.file));
                write_file(path(b.file), b.text + old.substr(old.find('\r')));
                break;
            }
            case Broken::READ_ONLY: harness_read_only(true); break;
        }
        const auto before = board_tree(dir_);
        const DoorRun r = harness_run(dir_, {"--check", b.wwiv5 ? "chain.txt" : "CHAIN.TXT"});
        EXPECT_EQ(1, r.exit_code);
        EXPECT_NE(std::string::npos, r.output.find(std::string("problem  ") + b.problem)) << r.output;
        EXPECT_EQ(std::string::npos, r.output.find("\n0 problems")) << r.output;
        EXPECT_EQ(before, board_tree(dir_));
    }
}

TEST_F(CheckTest, WarningsAloneStillPass) {
    write_sample(false);
    // A count line that promises more greetings than there are, and a
    // switch that is not a number.
    write_file(path("KESPGRT.TXT"), "5\r\nHello\r\nHi\r\n");
    std::string cfg = read_file(path("KESP.CFG"));
    cfg.replace(cfg.find("\r\n0\r\n"), 5, "\r\nno\r\n");
    write_file(path("KESP.CFG"), cfg);
    const DoorRun r = harness_run(dir_, {"--check"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos,
              r.output.find("warning  KESPGRT.TXT: its first line counts 5 greetings, the file holds 2"));
    EXPECT_NE(std::string::npos, r.output.find("warning  KESP.CFG line 11: top ten shows user 1        off "
                                               "(not a number)"))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find("0 problems, 2 warnings."));
}

}  // namespace
