// A WWIV 5 board whose BBS root has a long path: the host writes absolute
// directories into chain.txt (lines 17 and 18) and hands the door the
// absolute path of chain.txt.  Every screen works and the sysop log goes
// where the host keeps it, whatever the root's length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "e2e_support.h"
#include "support/pty_run.h"

using namespace e2e;

namespace {

// A directory of exactly length characters under a new temporary one.
std::string root_of_length(const std::string& base, size_t length) {
    std::string root = base;
    while (root.size() < length) {
        const size_t room = length - root.size() - 1;  // after the separator
        std::string name(room < 200 ? room : 200, 'r');
        if (room > 200 && room - 200 < 2) name.resize(room - 2);  // leave room for one more
        root += "/" + name;
        mkdir(root.c_str(), 0755);
    }
    return root;
}

// The board under root as the host lays it out for a call on node 1.
std::string lay_out(Board b, const std::string& root) {
    set_drop(b, DROP_GFILES_DIR, root + "/gfiles");
    set_drop(b, DROP_DATA_DIR, root + "/data");
    EXPECT_EQ(0, write_board(b, root));
    mkdir((root + "/gfiles").c_str(), 0755);
    for (const char* d : {"/e", "/e/1", "/e/1/temp"}) mkdir((root + d).c_str(), 0755);
    const std::string chain = root + "/e/1/temp/chain.txt";
    EXPECT_EQ(0, std::rename((root + "/" + b.drop_name).c_str(), chain.c_str()));
    return chain;
}

TEST(LongRoot, AWholeCallWorksUnderRootsOfAnyLength) {
    for (size_t length : {66u, 120u, 250u}) {
        harness_reset();
        const std::string base = make_temp_dir();
        ASSERT_LT(base.size() + 2, length);
        const std::string root = root_of_length(base, length);
        ASSERT_EQ(length, root.size());
        const std::string chain = lay_out(wwiv5_board(board_day(), harness_now()), root);

        Call c;
        Typist t;
        type_every_screen(c, t);
        run_typed(c, t, root, chain);

        const std::string shown = strip_ansi(c.run.output);
        const std::string what = "root of " + std::to_string(length);
        EXPECT_EQ(0, c.run.exit_code) << what;
        EXPECT_EQ(std::string::npos, shown.find("not found")) << what << shown;
        EXPECT_EQ(std::string::npos, shown.find("longer than a path")) << what;
        EXPECT_NE(std::string::npos, shown.find("Returning to Vaskirel Demo BBS...")) << what;
        EXPECT_NE(std::string::npos, shown.find("WWIVnet Node")) << what << ": the network screen";
        const std::string log = read_file(root + "/gfiles/inst-001.log");
        for (const char* entry : {"viewed Bulletins", "viewed Today's Statistics", "viewed Past 30 Days Statistics",
                                  "viewed Top Ten Statistics", "viewed Network Statistics"})
            EXPECT_NE(std::string::npos, log.find(entry)) << what << ": " << entry;
    }
}

// The same with the real binary at the longest root, as the host starts it.
TEST(LongRoot, TheRealDoorUnderA250CharacterRoot) {
    const std::time_t now = std::time(nullptr);
    const LocalTime today = real_today(now);
    const std::string base = make_temp_dir();
    const std::string root = root_of_length(base, 250);
    Board b = wwiv5_board(today, now);
    b.news = "No section, so no prompt in the news.\r\n";
    const std::string chain = lay_out(b, root);

    PtyOptions o;
    o.dir = root;
    o.timeout_ms = 30000;  // a safety net only
    const PtyRun r = pty_run(KESP_BINARY, {chain},
                             {{"[PAUSE]", " "},
                              {"View which bulletin", "1\r"},
                              {"View which bulletin", "Q\r"},
                              {"extended information screens? ", "Y"},
                              {"Which option", "S"},
                              {"Which option", "Q"}},
                             o);
    EXPECT_EQ(6u, r.steps_done) << strip_ansi(r.output);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_NE(std::string::npos, strip_ansi(r.output).find("Returning to Vaskirel Demo BBS..."));
    EXPECT_NE(std::string::npos, read_file(root + "/gfiles/inst-001.log").find("viewed Today's Statistics"));
}

}  // namespace
