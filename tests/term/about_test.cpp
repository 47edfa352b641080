// The About screen: the two sentence lines for everyone, the thanks and the
// contact block on every board but the home board.
#include <cstring>

#include "stats/about.h"
#include "term_test.h"

namespace {

class AboutTest : public TermTest {
protected:
    void SetUp() override {
        TermTest::SetUp();
        call_info.ansi = 1;
    }
};

const std::string head = "\x1b[2J\x1b[H" ANSI_NL ANSI_NL SGR_GREEN "Vaskirel (KESP) is a logon event for WWIV bulletin" ANSI_END
                         SGR_GREEN "systems.  ";

TEST_F(AboutTest, HomeBoardSeesOnlyTheSentence) {
    std::snprintf(call_info.bbs_name, sizeof call_info.bbs_name, "%s", HOME_BOARD_NAME);
    show_about();
    const std::string out = harness_output();
    ASSERT_EQ(0u, out.find(head)) << out;
    // The author sentence, the line end and the blank line close the screen.
    const std::string tail = ANSI_END ANSI_NL;
    EXPECT_EQ(tail, out.substr(out.size() - tail.size()));
    EXPECT_EQ(5, count_of(out, "\n"));
    EXPECT_EQ(std::string::npos, out.find("Thank you"));
}

TEST_F(AboutTest, OtherBoardsAreThankedAndToldWhereToWrite) {
    for (const char* bbs : {"Test Board", "", "vaskirel home"}) {
        SetUp();
        std::snprintf(call_info.bbs_name, sizeof call_info.bbs_name, "%s", bbs);
        show_about();
        const std::string out = harness_output();
        ASSERT_EQ(0u, out.find(head)) << bbs;
        const std::string thanks = ANSI_END ANSI_NL SGR_GREEN "Thank you for using " SGR_BOLD_GREEN "KESP" SGR_GREEN
                                   "." ANSI_END SGR_GREEN "Feel free to leave comments on the " ANSI_END SGR_GREEN
                                   "home board for " SGR_BOLD_GREEN "KESP" SGR_GREEN ":" ANSI_END;
        size_t at = out.find(thanks);
        ASSERT_NE(std::string::npos, at) << bbs;
        // Four contact lines, indented: the board's name in bright cyan, then
        // three lines in bright white; a blank line ends the screen.
        std::string block = out.substr(at + thanks.size());
        EXPECT_EQ(0u, block.find(" ")) << bbs;
        EXPECT_NE(std::string::npos, block.find(SGR_BOLD_CYAN + std::string(HOME_BOARD_NAME) + ANSI_END)) << bbs;
        EXPECT_EQ(3, count_of(block, SGR_BOLD_WHITE)) << bbs;
        EXPECT_EQ(5, count_of(block, "\n")) << bbs;
        const std::string tail = ANSI_END ANSI_NL;
        EXPECT_EQ(tail, block.substr(block.size() - tail.size())) << bbs;
    }
}

TEST_F(AboutTest, WithoutAnsiThereAreNoColours) {
    call_info.ansi = 0;
    show_about();
    const std::string out = harness_output();
    EXPECT_EQ(0u, out.find("\x0c\r\n\r\nVaskirel (KESP) is a logon event for WWIV bulletin\r\nsystems.  ")) << out;
    EXPECT_EQ(std::string::npos, out.find('\x1b'));
}

}  // namespace
