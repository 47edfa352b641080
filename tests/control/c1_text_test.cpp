// Texts of other users may hold the C1 controls a UTF-8 terminal obeys
// (C2 9B is CSI, C2 9D OSC, C2 90 DCS): each shows as two dots, while a
// lone 0x80-0x9F is a CP437 letter (the cent sign, a-umlaut) and stays.
#include <string>

#include "board/host_text.h"
#include "control_test.h"

namespace {

std::string printable(const std::string& field) {
    char out[64];
    printable_text(field.data(), field.size(), out);
    return out;
}

TEST(PrintableText, C1InUtf8IsTwoDotsAndLoneHighBytesStay) {
    const struct {
        std::string field, shown;
    } cases[] = {
        {"A\xc2\x9b" "2J", "A..2J"},
        {"\xc2\x9d" "0;t\x07", "..0;t."},
        {"\xc2\x90q\xc2\x9f", "..q.."},
        {"\xc2\x80\xc2\x9f", "...."},
        {"\x9b\x84\x9d", "\x9b\x84\x9d"},       // CP437 letters
        {"\xc2\xa0\xc2" "A", "\xc2\xa0\xc2" "A"},  // C2 before anything else is a letter too
        {"\xc2\x9b\x1b\xff", "...."},
        {std::string("\xc2\0\x9b", 3), "\xc2"},  // the text ends at its NUL
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, printable(c.field)) << testing::PrintToString(c.field);
    // A C2 on the field's last byte stays: what follows is not the field's.
    char out[4];
    printable_text("x\xc2\x9b", 2, out);
    EXPECT_STREQ("x\xc2", out);
}

class C1TextTest : public ControlTest {};

// A handle and a network name with C1 controls in UTF-8, through a whole
// call that shows both (the greeting, which puts the handle in name case,
// and the network screen).
TEST_F(C1TextTest, NoC1ControlFromAnotherUserReachesTheCaller) {
    Board b = default_board();
    set_drop(b, DROP_ANSI, "0");
    set_switch(b, CFG_LINE_GREETING, true);
    set_switch(b, CFG_LINE_NETWORK, true);
    put_u16(b.status, ST_NET_VERSION, 38);
    set_drop(b, DROP_HANDLE, "EVIL\xc2\x9b" "2J\x9b");
    user(b, 2).set_text(USER_HANDLE, "EVIL\xc2\x9b" "2J\x9b");
    b.networks.push_back({"NET\xc2\x9d" "0;x\x9d", "net/", 4711, {}, {}, {}});
    harness_keys("YNQ");
    const DoorRun r = run(b);
    ASSERT_EQ(0, r.exit_code) << r.output;
    for (const char* c1 : {"\xc2\x9b", "\xc2\x9d"}) EXPECT_EQ(std::string::npos, r.output.find(c1)) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("Evil..2j\x9b")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("NET..0;x\x9d")) << r.output;
}

}  // namespace
