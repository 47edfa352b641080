// Whole calls: the command line, the banner, the extra-screens question,
// the menu and its prompt, the About screen, the goodbye and the exit codes.
#include <string>

#include "board/call_info.h"
#include "control_test.h"
#include "stats/about.h"
#include "support/fake_platform.h"
#include "term/time_left.h"

namespace {

class DoorFlowTest : public ControlTest {
protected:
    // The default board without ANSI, so outputs read as plain text.
    static Board plain_board() {
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        return b;
    }
    // Every condition of every menu entry met.
    static Board full_menu_board() {
        Board b = plain_board();
        for (int line = CFG_LINE_GREETING; line <= CFG_LINE_BIRTHDAYS; ++line) set_switch(b, line, true);
        set_drop(b, DROP_IS_SYSOP, "1");
        put_u16(b.status, ST_NET_VERSION, 38);
        b.networks.push_back({"WWIVnet", "net/", 4711, {}, {}, {}});
        b.write_bulletin_list = true;
        BulletinRec old;
        old.title = "Rules";
        old.path = "RULES.TXT";
        old.date_text = "01/01/26";
        old.stamp = static_cast<uint32_t>(board_epoch(2026, 1, 1, 0, 0, 0));
        old.text = "Be nice.\r\n";
        b.bulletins.push_back(old);
        return b;
    }
    static std::string prompt(const std::string& list) { return "Which option [" + list + "]: "; }
};

TEST_F(DoorFlowTest, WrongArgumentCountShowsUsage) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"CHAIN.TXT", "extra"}}) {
        DoorRun r = run(plain_board(), args);
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("Useage: kesp [path to BBS drop file]\n", r.output);
        EXPECT_FALSE(file_exists(path("gfiles/sysop.log")));
    }
}

TEST_F(DoorFlowTest, UnreadableDropFileEndsWithCodeOne) {
    DoorRun r = run(plain_board(), {"NOPE.TXT"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Can't open NOPE.TXT\r\n", r.output);
}

TEST_F(DoorFlowTest, BannerAndGoodbyeBytes) {
    // Without ANSI: a form feed, the centred title, and the goodbye after No.
    harness_keys("N");
    DoorRun r = run(plain_board());
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(0u, r.output.find("\x0c" + std::string(33, ' ') + "Vaskirel v3.11\r\n")) << r.output;
    const std::string goodbye = "\r\nReturning to Test Board...\r\n";
    ASSERT_GE(r.output.size(), goodbye.size());
    EXPECT_EQ(goodbye, r.output.substr(r.output.size() - goodbye.size()));
    // The goodbye's empty entry ends the sysop log's last line.
    std::string log = read_file(path("gfiles/sysop.log"));
    EXPECT_EQ("\r\n", log.substr(log.size() >= 2 ? log.size() - 2 : 0));

    // With ANSI: bold white title; the goodbye in its colours.
    fresh_start();
    harness_keys("N");
    r = run(default_board());
    EXPECT_EQ(0u, r.output.find("\x1b[2J\x1b[H" SGR_BOLD_WHITE + std::string(33, ' ') + "Vaskirel v3.11" SGR_WHITE
                                "\r" SGR_WHITE "\n"))
        << testing::PrintToString(r.output.substr(0, 80));
    const std::string colored = "\r" SGR_WHITE "\n" SGR_BOLD_GREEN "Returning to " SGR_BOLD_WHITE "Test Board" SGR_BOLD_GREEN
                                "..." SGR_WHITE SGR_WHITE "\r" SGR_WHITE "\n";
    ASSERT_GE(r.output.size(), colored.size());
    EXPECT_EQ(colored, r.output.substr(r.output.size() - colored.size()));
}

TEST_F(DoorFlowTest, WithoutKespCfgTheMenuHoldsOnlyAbout) {
    Board b = plain_board();
    b.write_kesp_cfg = false;
    harness_keys("YSxq");  // S is no entry here; x no key at all
    DoorRun r = run(b);
    EXPECT_EQ(0, r.exit_code);
    std::string menu = "Yes\r\n\x0c\r\n[A]bout KESP\r\n\r\n" + prompt("A,Q") + "Q\r\n\r\n\r\nReturning";
    EXPECT_NE(std::string::npos, no_time(r.output).find(menu)) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find("[PAUSE]"));
}

TEST_F(DoorFlowTest, FullMenuShowsEveryEntryInOrder) {
    harness_keys(" Yq");  // a key for a pause before the question, if any
    DoorRun r = run(full_menu_board());
    const std::string menu =
        "\r\n[A]bout KESP\r\n[B]ulletin Maintenance\r\n[N]etwork Statistics\r\n"
        "[P]ast 30 Day's Statistics\r\n[R]ead System News/Bulletins\r\n[S]tatistics for Today\r\n"
        "[T]op Ten Users Statistics\r\n[U]ser Birthday Watch\r\n[Y]our Statistics\r\n\r\n" +
        prompt("A,B,N,P,R,S,T,U,Y,Q") + "Q\r\n";
    EXPECT_NE(std::string::npos, no_time(r.output).find(menu)) << r.output;

    // The same lines in colour: brackets green, key bold yellow, text bold green.
    fresh_start();
    harness_keys(" Yq");
    Board b = full_menu_board();
    set_drop(b, DROP_ANSI, "1");
    r = run(b);
    EXPECT_NE(std::string::npos,
              r.output.find(SGR_GREEN "[" SGR_BOLD_YELLOW "A" SGR_GREEN "]" SGR_BOLD_GREEN "bout KESP" SGR_WHITE))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find(SGR_BOLD_YELLOW "Which option " SGR_BOLD_WHITE
                                               "[A,B,N,P,R,S,T,U,Y,Q]" SGR_BOLD_YELLOW ": "))
        << r.output;
}

TEST_F(DoorFlowTest, EachEntryFollowsItsOwnConditions) {
    struct Case {
        const char* what;
        void (*change)(Board&);
        const char* list;
    } cases[] = {
        {"everything", [](Board&) {}, "A,B,N,P,R,S,T,U,Y,Q"},
        {"not a sysop", [](Board& b) { set_drop(b, DROP_IS_SYSOP, "0"); }, "A,N,P,R,S,T,U,Y,Q"},
        {"bulletins off", [](Board& b) { set_switch(b, CFG_LINE_BULLETINS, false); }, "A,N,P,S,T,U,Y,Q"},
        {"no bulletin slot used", [](Board& b) { b.bulletins.clear(); }, "A,B,N,P,S,T,U,Y,Q"},
        {"network switch off", [](Board& b) { set_switch(b, CFG_LINE_NETWORK, false); }, "A,B,P,R,S,T,U,Y,Q"},
        {"node number 0", [](Board& b) { b.networks[0].node = 0; }, "A,B,P,R,S,T,U,Y,Q"},
        {"no network software", [](Board& b) { put_u16(b.status, ST_NET_VERSION, 0); }, "A,B,P,R,S,T,U,Y,Q"},
        {"past days off", [](Board& b) { set_switch(b, CFG_LINE_PAST_DAYS, false); }, "A,B,N,R,S,T,U,Y,Q"},
        {"today off by 256", [](Board& b) { set_cfg(b, CFG_LINE_TODAY, "256"); }, "A,B,N,P,R,T,U,Y,Q"},
        {"top ten off", [](Board& b) { set_switch(b, CFG_LINE_TOP_TEN, false); }, "A,B,N,P,R,S,U,Y,Q"},
        {"birthdays off", [](Board& b) { set_switch(b, CFG_LINE_BIRTHDAYS, false); }, "A,B,N,P,R,S,T,Y,Q"},
        {"your statistics off", [](Board& b) { set_switch(b, CFG_LINE_YOUR_STATS, false); }, "A,B,N,P,R,S,T,U,Q"},
        {"the other switches off", [](Board& b) {
             for (int line : {CFG_LINE_GREETING, CFG_LINE_SHOW_SYSOP, CFG_LINE_FILE_DATES}) set_switch(b, line, false);
         }, "A,B,N,P,R,S,T,U,Y,Q"},
    };
    for (const Case& c : cases) {
        fresh_start();
        Board b = full_menu_board();
        c.change(b);
        harness_keys(" Yq");
        DoorRun r = run(b);
        EXPECT_EQ(0, r.exit_code) << c.what;
        EXPECT_NE(std::string::npos, no_time(r.output).find("\r\n\r\n" + prompt(c.list) + "Q\r\n")) << c.what;
    }
}

TEST_F(DoorFlowTest, MenuKeysRunTheirScreenAndQuestionMarkRedraws) {
    harness_keys("Ya?q");
    DoorRun r = run(plain_board());
    EXPECT_EQ(0, r.exit_code);
    const std::string out = no_time(r.output);
    // Lower-case a runs About; after it only the prompt; ? draws the menu again.
    size_t about = out.find(prompt("A,Q") + "A\r\n\r\n\x0c\r\n\r\nVaskirel (KESP) is a logon event");
    ASSERT_NE(std::string::npos, about) << out;
    size_t again = out.find("\r\n\r\n" + prompt("A,Q") + "?\r\n\r\n\r\n[A]bout KESP\r\n\r\n" + prompt("A,Q") + "Q\r\n");
    EXPECT_NE(std::string::npos, again) << out;
    EXPECT_LT(about, again);
}

TEST_F(DoorFlowTest, NoToTheQuestionGoesStraightToTheGoodbye) {
    harness_keys("\r");
    DoorRun r = run(plain_board());
    std::string tail = "extended information screens? No\r\n\r\nReturning to Test Board...\r\n";
    ASSERT_GE(r.output.size(), tail.size());
    EXPECT_EQ(tail, r.output.substr(r.output.size() - tail.size()));
}

TEST_F(DoorFlowTest, EndedCallsStillLeaveThroughTheGoodbye) {
    // Idle at the menu prompt: the timeout yields A, About runs silently.
    harness_keys("Y");
    DoorRun idle = run(plain_board());
    EXPECT_EQ(0, idle.exit_code);
    EXPECT_EQ(std::string::npos, idle.output.find("Vaskirel (KESP)"));
    EXPECT_EQ(std::string::npos, idle.output.find("Returning to"));
    EXPECT_NE(std::string::npos, read_file(path("gfiles/sysop.log")).find("!-! Timeout !-!\r\n"));

    // Carrier lost at the question.
    fresh_start();
    harness_hangup_when_done();
    DoorRun gone = run(plain_board());
    EXPECT_EQ(0, gone.exit_code);
    EXPECT_EQ("\r\n", read_file(path("gfiles/sysop.log")));

    // Time used up before the call starts: nothing after the notice.
    fresh_start();
    Board b = plain_board();
    set_drop(b, DROP_SECONDS_LEFT, "-500");
    DoorRun expired = run(b);
    EXPECT_EQ(0, expired.exit_code);
    // The cleared screen, then the notice on a line of its own.
    EXPECT_EQ("\x0c\r\nTime Expired.\r\n", expired.output);
    // The goodbye's empty entry still ends the sysop log.
    const std::string log = read_file(path("gfiles/sysop.log"));
    EXPECT_TRUE(log.size() >= 2 && log.substr(log.size() - 2) == "\r\n") << log;
}

TEST_F(DoorFlowTest, AboutThanksEveryBoardButItsHome) {
    const std::string intro =
        "\x0c\r\n\r\nVaskirel (KESP) is a logon event for WWIV bulletin\r\n"
        "systems.  Written by the kesp developers.\r\n\r\n";
    for (const char* board : {"Test Board", "", "vaskirel home", HOME_BOARD_NAME}) {
        harness_reset();
        std::snprintf(call_info.bbs_name, sizeof call_info.bbs_name, "%s", board);
        show_about();
        std::string out = harness_take_output();
        ASSERT_EQ(0u, out.find(intro)) << board;
        std::string rest = out.substr(intro.size());
        if (std::string(board) == HOME_BOARD_NAME) {
            EXPECT_EQ("", rest);
            continue;
        }
        EXPECT_EQ(0u, rest.find("Thank you for using KESP.\r\nFeel free to leave comments on the \r\n"
                                "home board for KESP:\r\n      Vaskirel Home\r\n"))
            << board;
        EXPECT_EQ(8, std::count(rest.begin(), rest.end(), '\n')) << rest;  // 7 lines and a blank one
    }

    // The colours: green text, bright green KESP, bright cyan home name.
    harness_reset();
    call_info.ansi = 1;
    show_about();
    const std::string& out = harness_output();
    EXPECT_NE(std::string::npos, out.find(SGR_GREEN "Thank you for using " SGR_BOLD_GREEN "KESP" SGR_GREEN "."));
    EXPECT_NE(std::string::npos, out.find(SGR_BOLD_CYAN "Vaskirel Home"));
}

}  // namespace

namespace {

// Only a remote call has a console to open; its list line follows the
// time left as the door works it out.
TEST_F(DoorFlowTest, ARemoteCallOpensTheSysopsConsole) {
    for (const bool remote : {false, true}) {
        Board b = plain_board();
        set_drop(b, DROP_REMOTE, remote ? "1" : "0");
        harness_keys("N");
        DoorRun r = run(b);
        EXPECT_EQ(0, r.exit_code);
        if (!remote) {
            EXPECT_EQ(fake.console_user, -1);
            continue;
        }
        EXPECT_EQ(fake.console_user, 2);
        EXPECT_EQ(fake.console_handle, "TEST USER");
        EXPECT_NEAR(static_cast<double>(fake.console_time_left), seconds_remaining(), 5.0);
        EXPECT_GT(fake.console_time_left, 0);
    }
}

}  // namespace
