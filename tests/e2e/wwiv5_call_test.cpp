// One whole call on a board laid out as WWIV 5 installs it (config.json and
// no CONFIG.DAT, lower-case host files, an LF chain.txt, directories without
// separators, age bytes 0): the logon block, then every menu screen in turn.
// The screens' lines are written out as the caller sees them, worked out by
// hand from the sample board's files, so a wrong reading or layout fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/board_fixture.h"

using namespace e2e;

namespace {

class Wwiv5Call : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        board_ = wwiv5_board(board_day(), harness_now());
        // The caller was born in 2004, as 5.x stores it, and has a postal
        // code that fills its whole field, with the password right behind.
        user(board_, 2)
            .set_u8(USER_BIRTH_MONTH, 3)
            .set_u8(USER_BIRTH_DAY, 7)
            .set_u8(USER_BIRTH_YEAR, 104)
            .set_bytes(USER_ZIP_CODE.offset, "60601-12345");
        ASSERT_EQ(0, write_board(board_, dir_));
    }

    Board board_;
};

// Bytes a screen needs from the caller after its key.
std::string answers_for(char key) {
    switch (key) {
        case 'R': return "CCCCQ\r";  // four news sections, then leave the reader
        case 'T': return "    ";     // the pause after each of the four pages
        default: return "";
    }
}

// A caller who opens every screen of the menu once, in menu order.
Call run_call(const std::string& dir) {
    Call c;
    Typist t;
    answer_logon(c, t, 2);  // the news of yesterday and today
    c.keys = menu_keys(false);
    for (char k : c.keys) {
        c.pressed_at[k] = t.at(t.bytes.size());
        t.type(std::string(1, k) + answers_for(k));
    }
    t.type("Q");
    run_typed(c, t, dir);
    return c;
}

// The screen a menu key opens in that call.
const std::vector<std::string>& screen_of(const Call& c, char key) {
    size_t i = 0;
    while (i < c.keys.size() && c.keys[i] != key) i++;
    return c.segments.at(i + 1);
}

// What one screen shows: rows found in this order (each a whole row), one
// run of rows that follow each other, and text found nowhere on it.
struct Screen {
    char key;
    std::vector<std::string> rows;
    std::vector<std::string> run;
    std::vector<std::string> absent;
};

void PrintTo(const Screen& s, std::ostream* os) { *os << "screen " << s.key; }

const Screen SCREENS[] = {
    {'A',
     {"Vaskirel (KESP) is a logon event for WWIV bulletin",
      "systems.  Written by the kesp developers.",
      "Thank you for using KESP."},
     {},
     {}},
    // Pending mail for nodes 1, 2, 5 and 12; on a Tuesday at 14:00 only
    // node 1 (no restrictions) may be called.
    {'N',
     {"  -[ Vaskirel Demo BBS Network Statistics for 12/22/26 ]-",
      "WWIVnet Node        : @4242  (NET38)"},
     {"*    1    12345   0 days  1:00:10  0 days  1:00:10  0 days  0:30:10",
      "     2     2048   1 day   1:00:10  2 days  7:33:30  0 days  0:10:10",
      "     5      777        - NEVER -        - NEVER -        - NEVER -",
      "    12    40960   0 days  2:00:10  0 days  2:00:10  0 days  2:00:10",
      "  DEAD     1536"},
     {"--NONE--"}},
    // Thirty days from yesterday back; the thirty-first is not shown.
    {'P',
     {" -[ Past 30 Days Activity for Vaskirel Demo BBS ]-"},
     {"12/21/26       28   1:54     7.92%      18      14       2       3",
      "12/20/26       41   2:41    11.18%      29       6       1       8",
      "12/19/26       14   3:28    14.44%      10      13       0       4",
      "12/18/26       27   4:15    17.71%      21       5       3       0",
      "12/17/26       40   5:02    20.97%       2      12       2       5",
      "12/16/26       13   5:49    24.24%      13       4       1       1",
      "12/15/26       26   6:36    27.50%      24      11       0       6",
      "12/14/26       39   7:23    30.76%       5       3       3       2",
      "12/13/26       12   8:10    34.03%      16      10       2       7",
      "12/12/26       25   8:57    37.29%      27       2       1       3",
      "12/11/26       38   9:44    40.56%       8       9       0       8",
      "12/10/26       11  10:31    43.82%      19       1       3       4",
      "12/09/26       24  11:18    47.08%       0       8       2       0",
      "12/08/26       37  12:05    50.35%      11       0       1       5",
      "12/07/26       10  12:52    53.61%      22       7       0       1",
      "12/06/26       23  13:39    56.88%       3      14       3       6",
      "12/05/26       36  14:26    60.14%      14       6       2       2",
      "12/04/26        9  15:13    63.40%      25      13       1       7",
      "12/03/26       22   1:00     4.17%       6       5       0       3",
      "12/02/26       35   1:47     7.43%      17      12       3       8",
      "12/01/26        8   2:34    10.69%      28       4       2       4",
      "11/30/26       21   3:21    13.96%       9      11       1       0",
      "11/29/26       34   4:08    17.22%      20       3       0       5",
      "11/28/26       47   4:55    20.49%       1      10       3       1",
      "11/27/26       20   5:42    23.75%      12       2       2       6",
      "11/26/26       33   6:29    27.01%      23       9       1       2",
      "11/25/26       46   7:16    30.28%       4       1       0       7",
      "11/24/26       19   8:03    33.54%      15       8       3       3",
      "11/23/26       32   8:50    36.81%      26       0       2       8",
      "11/22/26       45   9:37    40.07%       7       7       1       4"},
     {"11/21/26"}},
    // Every news section in date order; nothing changed since the logon
    // block, so no bulletin is marked.
    {'R',
     {"12/10/26  New message bases",
      "12/16/26  Hardware upgrade",
      "12/21/26  Network mail",
      "12/22/26  Today",
      "   [ 1] 12/22/26 Board rules (required reading)",
      "   [ 2] 11/22/26 How to get more time"},
     {},
     {"This file holds the system news"}},
    // config.json has no event or network-only hours.  Births from 2000 on
    // count by their real age: the youngest caller is 14.
    {'S',
     {"Gathering/Tabulating data...please standby...data tabulated",
      "  -[ Vaskirel Demo BBS Statistics for 12/22/26 ]-"},
     {"WWIV version    : 4.31",
      "Registration #  : 12345",
      "Active Today    :  3:32  (14.72%)",
      "Messages Today  : 9",
      "E-Mail Today    : 4",
      "Feedback Today  : 1",
      "Uploads Today   : 3",
      "Calls Today     : 17",
      "Last Date Active: 12/22/26",
      "GFiles Updated  : 12/19/26",
      "Calls to Date   : 12,344",
      "Male Users      : 26",
      "Female Users    : 11",
      "Lowest User Age : 14",
      "Highest User Age: 65",
      "Average User Age: 38",
      "Total Users     : 37",
      "Max. User Slots : 500",
      "Chat Between    :  6:00 pm and 11:00 pm"},
     {"External Event", "Net Only Between"}},
    // The sysop's SL 255 account takes no part.
    {'T',
     {"THE SYSOP not included in listing, nor are any other SL 255 holders.",
      "             Top Ten Posters                      Top Ten E-Mailers",
      "       Top Ten Downloaders (Files)              Top Ten Downloaders (KB)"},
     {"Viper #32                           391 Modem Mike #6                       179",
      "Acid Burn #21                       384 Sundance #31                        174",
      "Stargazer #10                       377 Lady Arwen #4                       173",
      "Sundance #31                        354 Quicksilver #25                     166",
      "Blue Moon #20                       347 Raven #38                           165",
      "Byte Bandit #9                      340 Orion #36                           159",
      "Shadow #19                          310 Shadow #19                          158",
      "Pixel Pete #8                       303 Viper #32                           157",
      "Sky Walker #29                      280 Zen Master #17                      152",
      "Cool Hand #18                       273 The Wanderer #11                    144"},
     {}},
    {'U',
     {},
     {"Tomorrow                   Today                      Yesterday",
      "Silicon Sam #7             Captain Zero #3            Dr. Feelgood #5",
      "Road Warrior #16           Acid Burn #21              Mary Jones #14",
      "Quicksilver #25            Jade #39                   Tom Sawyer #23",
      "Maverick #34                                          Viper #32"},
     {}},
    // The password stands right behind the postal code in the record.
    {'Y',
     {"Your Handle   : NIGHT OWL               Posts           : 81",
      "Country/Zip+4 : USA 60601-12345         Messages read   : 301",
      "Birthday      : 03/07/04                Kilobytes U/Led : 3252",
      "Age           : 22                      Files Downloaded: 69"},
     {},
     {"PW7"}},
};

class Wwiv5Screen : public Wwiv5Call, public ::testing::WithParamInterface<Screen> {};

}  // namespace

TEST_F(Wwiv5Call, TheMenuListsTheScreensTheBoardSwitchesOn) {
    Call c = run_call(dir_);
    ASSERT_EQ(0, c.run.exit_code);
    EXPECT_EQ((std::vector<std::string>{
                  "Which option [A,N,P,R,S,T,U,Y,Q]: A",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: N",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: P",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: R",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: S",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: T",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: U",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: Y",
                  "Which option [A,N,P,R,S,T,U,Y,Q]: Q",
              }),
              c.prompts);
    EXPECT_EQ(c.keys.size() + 2, c.segments.size()) << "the menu prompt should follow each screen";
}

TEST_F(Wwiv5Call, TheLogonBlockGreetsListsAndRemembersTheVisit) {
    Call c = run_call(dir_);
    ASSERT_EQ(0, c.run.exit_code);
    const std::vector<std::string>& l = c.segments[0];
    const std::string logon = joined(l);

    // Banner and greeting; the host counted this call before it started the door.
    EXPECT_NE(std::string::npos, logon.find("Vaskirel v3.11"));
    EXPECT_TRUE(has_line(l, "Good afternoon, Night Owl, it's  2:00 pm."));
    EXPECT_TRUE(has_line(l, "Welcome to Vaskirel Demo BBS!"));
    EXPECT_TRUE(has_line(l, "You are the 17th caller today."));
    EXPECT_TRUE(has_line(l, "You are the 12,344th person to visit to date."));
    int greetings = 0;
    for (const char* line : {"The door creaks open", "Welcome, traveller!", "A cat on the counter"})
        greetings += logon.find(line) != std::string::npos;
    EXPECT_EQ(1, greetings);

    // The news of yesterday and today only.
    EXPECT_NE(-1, find_line(l, "Vaskirel Demo BBS System News"));
    EXPECT_NE(-1, find_line(l, "12/21/26  Network mail"));
    EXPECT_NE(-1, find_line(l, "12/22/26  Today"));
    EXPECT_EQ(-1, find_line(l, "12/16/26"));
    EXPECT_EQ(-1, find_line(l, "12/10/26"));
    EXPECT_NE(std::string::npos, logon.find("1. Be kind."));

    // First listing: all three readable bulletins new, the rules required;
    // after reading, the rules lose both marks.
    int first = find_line(l, "* R[ 1] 12/22/26 Board rules (required reading)");
    ASSERT_NE(-1, first);
    EXPECT_EQ(0u, l[first + 1].find("*  [ 2] 11/22/26 How to get more time"));
    EXPECT_EQ(0u, l[first + 2].find("*  [ 3] 12/22/26 File areas"));
    EXPECT_EQ(-1, find_line(l, "Co-sysop"));  // above the caller's level
    EXPECT_NE(-1, find_line(l, "   [ 1] 12/22/26 Board rules"));
    EXPECT_EQ(std::string::npos, logon.find("requires you read"));

    std::string last = read_file(dir_ + "/KESPLAST.DAT");
    ASSERT_EQ(6u, last.size());
    std::vector<unsigned char> lv(last.begin(), last.end());
    EXPECT_EQ(2u, get_u16(lv, 0));
    EXPECT_EQ(static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0) + c.logon_done_at), get_u32(lv, 2));
}

TEST_P(Wwiv5Screen, ShowsTheBoardsValues) {
    const Screen& want = GetParam();
    Call c = run_call(dir_);
    ASSERT_EQ(0, c.run.exit_code);
    ASSERT_EQ(c.keys.size() + 2, c.segments.size());
    const std::vector<std::string>& l = screen_of(c, want.key);
    const std::string seg = joined(l);

    size_t from = 0;
    for (const std::string& row : want.rows) {
        size_t at = from;
        while (at < l.size() && l[at] != row) at++;
        ASSERT_LT(at, l.size()) << "missing, or out of order: " << row << "\n" << seg;
        from = at + 1;
    }
    if (!want.run.empty()) {
        const int at = find_line(l, want.run[0]);
        ASSERT_NE(-1, at) << want.run[0] << "\n" << seg;
        for (size_t k = 0; k < want.run.size(); k++)
            EXPECT_EQ(want.run[k], at + k < l.size() ? l[at + k] : "") << "row " << k;
    }
    for (const std::string& text : want.absent) EXPECT_EQ(std::string::npos, seg.find(text)) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryMenuKey, Wwiv5Screen, ::testing::ValuesIn(SCREENS),
                         [](const ::testing::TestParamInfo<Screen>& i) { return std::string(1, i.param.key); });

TEST_F(Wwiv5Call, TheGoodbyeAndOneLogEntryPerScreenOfInterest) {
    Call c = run_call(dir_);
    ASSERT_EQ(0, c.run.exit_code);
    EXPECT_TRUE(has_line(c.segments.back(), "Returning to Vaskirel Demo BBS..."));
    const std::string entry = "\r\n   \x03" "1KESP\x03" "2: \x03" "5";
    EXPECT_EQ(entry + "viewed Bulletins" +             // the logon block
                  entry + "viewed Network Statistics" +    // N
                  entry + "viewed Past 30 Days Statistics" +  // P
                  entry + "viewed Bulletins" +                // R
                  entry + "viewed Today's Statistics" +       // S
                  entry + "viewed Top Ten Statistics" +       // T
                  entry + "viewed Users Birthdays" +          // U
                  "\r\n",
              read_file(dir_ + "/gfiles/inst-001.log"));
}

// The sysop calls from outside, changes a bulletin's date in maintenance,
// and the reader then marks that bulletin as updated.
TEST_F(Wwiv5Call, SysopsMaintenanceChangeReachesTheListAndTheReader) {
    set_drop(board_, DROP_USER_NUMBER, "1");
    set_drop(board_, DROP_HANDLE, "THE SYSOP");
    set_drop(board_, DROP_IS_SYSOP, "1");
    set_drop(board_, DROP_REMOTE, "1");
    ASSERT_EQ(0, write_board(board_, dir_));

    Call c;
    Typist t;
    answer_logon(c, t, 3);  // last on eleven days ago: three sections are newer
    t.type("B");
    t.type("L ");            // list the slots, past the pause
    t.type("M2\rY3");        // modify bulletin 2, its date
    t.type("12/22/26\r");
    const int stamped_at = t.at(t.bytes.size());
    t.type("YQQ");           // confirm, leave the entry (saved), leave maintenance
    t.type("RCCCCQ\r");      // the reader from the menu
    t.type("Q");
    c.keys = {'B', 'R'};
    run_typed(c, t, dir_);
    ASSERT_EQ(0, c.run.exit_code);
    ASSERT_EQ(4u, c.segments.size());
    EXPECT_EQ("Which option [A,B,N,P,R,S,T,U,Y,Q]: B", c.prompts[0]) << "the sysop is offered maintenance";

    const std::vector<std::string>& logon = c.segments[0];
    EXPECT_NE(-1, find_line(logon, "* R[ 1] 12/22/26 Board rules"));
    EXPECT_NE(-1, find_line(logon, "*  [ 4] 12/22/26 Co-sysop notes")) << "the sysop reads every bulletin";
    EXPECT_NE(-1, find_line(logon, "12/16/26  Hardware upgrade"));
    EXPECT_EQ(-1, find_line(logon, "12/10/26"));

    const std::vector<std::string>& maint = c.segments[1];
    EXPECT_TRUE(has_line(maint, "[ 1] Board rules (required reading)     [ 2] How to get more time"));
    EXPECT_TRUE(has_line(maint, "[ 3] File areas                         [ 4] Co-sysop notes"));
    EXPECT_TRUE(has_line(maint, "[39] ...Unused Slot...                  [40] ...Unused Slot..."));
    EXPECT_NE(-1, find_line(maint, "[3] Bulletin Date : 11/22/26"));
    EXPECT_NE(-1, find_line(maint, "[3] Bulletin Date : 12/22/26"));
    EXPECT_TRUE(has_line(maint, "Bulletin data saved."));

    std::string list = read_file(dir_ + "/KESPBULL.DAT");
    ASSERT_EQ(40u * 160, list.size());
    std::vector<unsigned char> bl(list.begin(), list.end());
    EXPECT_EQ("How to get more time", get_text(bl, 160, 61));
    EXPECT_EQ("12/22/26", get_text(bl, 160 + 142, 9));
    EXPECT_EQ(static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0) + stamped_at), get_u32(bl, 160 + 152));
    EXPECT_EQ("Board rules (required reading)", get_text(bl, 0, 61)) << "the other slots stay";

    // Updated after the logon block: marked again in the reader.
    const std::vector<std::string>& reader = c.segments[2];
    EXPECT_NE(-1, find_line(reader, "   [ 1] 12/22/26 Board rules"));
    EXPECT_NE(-1, find_line(reader, "*  [ 2] 12/22/26 How to get more time"));

    EXPECT_EQ(std::string("\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins") +
                  "\r\n   \x03" "1KESP\x03" "2: \x03" "5performed Bulletin/News Maintenance" +
                  "\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Bulletins" + "\r\n",
              read_file(dir_ + "/gfiles/inst-001.log"));
}

// Without ANSI the same call shows the same text, with no escape sequence
// at all: clear screen is a form feed and prompts erase with backspaces.
TEST_F(Wwiv5Call, WithoutAnsiTheCallReadsTheSame) {
    Call colour = run_call(dir_);
    ASSERT_EQ(0, colour.run.exit_code);

    fresh_start();
    set_drop(board_, DROP_ANSI, "0");
    ASSERT_EQ(0, write_board(board_, dir_));
    Call plain = run_call(dir_);
    ASSERT_EQ(0, plain.run.exit_code);
    EXPECT_EQ(std::string::npos, plain.run.output.find('\x1b'));
    EXPECT_EQ(colour.segments, plain.segments);
    EXPECT_EQ(colour.prompts, plain.prompts);
}
