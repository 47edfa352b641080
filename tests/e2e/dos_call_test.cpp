// A call on the same sample board laid out as a WWIV 4.x host on DOS has it
// (CONFIG.DAT, upper-case names, CR LF drop file, directories ending in a
// separator, real age bytes): the host's configuration reaches Today's
// statistics through CONFIG.DAT, with the event and network-only hours
// that config.json does not carry.
#include <gtest/gtest.h>

#include "e2e_support.h"

using namespace e2e;

TEST(DosCall, TodaysStatisticsFromConfigDat) {
    harness_reset();
    const std::string dir = make_temp_dir();
    Board b = demo_board(board_day(), harness_now());
    ASSERT_EQ(0, write_board(b, dir));
    ASSERT_TRUE(file_exists(dir + "/CONFIG.DAT"));

    Call c;
    Typist t;
    answer_logon(c, t, 2);
    t.type("SQ");
    c.keys = {'S'};
    run_typed(c, t, dir, "CHAIN.TXT");
    ASSERT_EQ(0, c.run.exit_code);
    ASSERT_EQ(3u, c.segments.size());

    // The ages from the age bytes the host keeps, the hours from CONFIG.DAT.
    const std::vector<std::string>& s = c.segments[1];
    for (const char* line : {
             "Registration #  : 12345",
             "Male Users      : 26",
             "Female Users    : 11",
             "Lowest User Age : 14",
             "Highest User Age: 65",
             "Average User Age: 39",
             "Total Users     : 37",
             "External Event  :  3:30 am",
             "Net Only Between:  2:00 am and  3:00 am",
             "Chat Between    :  6:00 pm and 11:00 pm",
         })
        EXPECT_TRUE(has_line(s, line)) << line;
    EXPECT_TRUE(has_line(c.segments[0], "Welcome to Vaskirel Demo BBS!"));
    EXPECT_NE(std::string::npos, read_file(dir + "/gfiles/sysop.log").find("viewed Today's Statistics"));
}
