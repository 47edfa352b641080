// Colour sequences, colour slots, the line copy, the line end of
// door_println, centring and the input field.
#include <cstring>

#include "board/user_record.h"
#include "term/output.h"
#include "term_test.h"

namespace {

class OutputTest : public TermTest {};

struct ColorCase {
    uint8_t attr;
    bool pc_order;
    int ansi;
    const char* expected;
};

TEST_F(OutputTest, ColorStrings) {
    const ColorCase cases[] = {
        {0x0B, false, 1, "\x1b[0;1;33;40m"},
        {0x08, false, 1, "\x1b[0;1;30;40m"},
        {0x07, false, 1, "\x1b[0;37;40m"},
        {0x4F, false, 1, "\x1b[0;1;37;44m"},
        {0x81, false, 1, "\x1b[0;5;31;40m"},
        {0x89, false, 1, "\x1b[0;1;5;31;40m"},
        {0xFF, false, 1, "\x1b[0;1;5;37;47m"},  // the longest sequence
        {0x00, false, 1, ""},
        {0x80, false, 1, ""},
        {0x0B, false, 0, ""},
        {0x1F, true, 1, "\x1b[0;1;37;44m"},
        {0x0E, true, 1, "\x1b[0;1;33;40m"},  // PC yellow is ANSI yellow
        {0x41, true, 1, "\x1b[0;34;41m"},
        {0x80, true, 1, ""},
        // Every PC colour number, as foreground and as background.
        {0x70, true, 1, "\x1b[0;30;47m"},
        {0x23, true, 1, "\x1b[0;36;42m"},
        {0x35, true, 1, "\x1b[0;35;46m"},
        {0x62, true, 1, "\x1b[0;32;43m"},
        {0x56, true, 1, "\x1b[0;33;45m"},
        {0xF4, true, 1, "\x1b[0;5;31;47m"},
        {0x41, false, 1, "\x1b[0;31;44m"},    // ANSI order is taken as it is
        {0x88, false, 1, "\x1b[0;1;5;30;40m"},  // only 0x00 and 0x80 are empty
    };
    for (const ColorCase& c : cases) {
        call_info.ansi = static_cast<int16_t>(c.ansi);
        char buf[16];
        std::memset(buf, 'z', sizeof buf);
        const char* got = c.pc_order ? color_string_pc(c.attr, buf) : color_string(c.attr, buf);
        EXPECT_EQ(got, buf);
        EXPECT_STREQ(c.expected, buf) << "attr " << int(c.attr) << " pc " << c.pc_order;
    }
}

// However many stand in one statement, none is overwritten by a later one
// (a ring of eight buffers once handed the first out again as the ninth).
TEST_F(OutputTest, ColorSequencesStayApartHoweverMany) {
    call_info.ansi = 1;
    const char* held[20];
    for (int i = 0; i < 20; ++i) held[i] = color(static_cast<uint8_t>(0x01 + i));
    for (int i = 0; i < 20; ++i) {
        char want[16];
        EXPECT_STREQ(color_string(static_cast<uint8_t>(0x01 + i), want), held[i]) << i;
    }
    call_info.ansi = 0;
    EXPECT_STREQ("", color(0x0B));
}

TEST_F(OutputTest, SlotsComeFromTheBuiltInTableUntilTheRecordIsRead) {
    call_info.ansi = 1;
    set_color(1);
    set_color(8);  // no built-in entry
    EXPECT_EQ(SGR_BOLD_CYAN, harness_take_output());

    caller_record.raw[USER_COLORS + 8] = 0x0E;       // PC bold yellow
    caller_record.raw[USER_MONO_COLORS + 8] = 0x07;  // white
    caller_record_loaded = true;
    caller_record.raw[USER_STATUS_FLAGS] = 0x02;
    set_color(8);
    EXPECT_EQ(SGR_BOLD_YELLOW, harness_take_output());
    caller_record.raw[USER_STATUS_FLAGS] = 0x00;
    set_color(8);
    EXPECT_EQ(SGR_WHITE, harness_take_output());
}

TEST_F(OutputTest, PrintlnLineEnd) {
    call_info.ansi = 1;
    door_println("abc");
    EXPECT_EQ("abc" SGR_WHITE "\r" SGR_WHITE "\n", harness_take_output());
    // The CR empties the copy; the slot-0 colour after it is the new line.
    EXPECT_STREQ(SGR_WHITE, line_copy);

    // Once the caller's record is read, the CR brings the caller's own slot 0.
    caller_record.raw[USER_STATUS_FLAGS] = 0x02;
    caller_record.raw[USER_COLORS + 0] = 0x1F;  // PC bold white on blue
    caller_record_loaded = true;
    door_println("abc");
    EXPECT_EQ("abc" SGR_WHITE "\r\x1b[0;1;37;44m\n", harness_take_output());
    caller_record_loaded = false;

    call_info.ansi = 0;
    door_println("%s=%d", "x", 5);
    door_newline();
    EXPECT_EQ("x=5\r\n\r\n", harness_take_output());
}

TEST_F(OutputTest, LineCopyFollowsTheScreenLine) {
    door_write("ab\bc\a\x03\n");
    EXPECT_STREQ("ac", line_copy);
    door_write("\r\b\b");
    EXPECT_STREQ("", line_copy);
    door_write("\x1b[1m\xe9");
    EXPECT_STREQ("\x1b[1m\xe9", line_copy);
    // With ANSI, a CR inside a text brings slot 0 back before the rest.
    call_info.ansi = 1;
    harness_take_output();
    door_write("ab\rcd");
    EXPECT_EQ("ab\r" SGR_WHITE "cd", harness_take_output());
    EXPECT_STREQ(SGR_WHITE "cd", line_copy);
    call_info.ansi = 0;
    // An over-long line keeps its first 511 characters; all of it is sent.
    harness_take_output();
    door_write("\r");
    std::string long_line(600, 'x');
    door_write(long_line.c_str());
    EXPECT_EQ(511u, std::strlen(line_copy));
    EXPECT_EQ("\r" + long_line, harness_take_output());
}

TEST_F(OutputTest, WriteBytesSendsNulBytes) {
    door_write_bytes("a\0b", 3);
    EXPECT_EQ(std::string("a\0b", 3), harness_take_output());
}

TEST_F(OutputTest, OverlongFormattedTextIsCutNotOverrun) {
    std::string big(2000, 'y');
    door_printf("%s", big.c_str());
    EXPECT_EQ(std::string(511, 'y'), harness_take_output());

    call_info.ansi = 1;
    door_println("%s", big.c_str());
    // The line end always fits: 499 characters and the 12-byte reset + CR LF.
    EXPECT_EQ(std::string(499, 'y') + SGR_WHITE "\r" SGR_WHITE "\n", harness_take_output());
}

TEST_F(OutputTest, NothingIsWrittenOnceTheCallHasEnded) {
    call_ended = true;
    door_println("gone");
    door_printf("gone");
    clear_screen();
    EXPECT_EQ("", harness_output());
    plain_printf("still %d\n", 1);
    EXPECT_EQ("still 1\n", harness_output());
}

TEST_F(OutputTest, HungUpCallerEndsTheCall) {
    harness_hangup_when_done();
    platform.read_key(0);  // the fake notices the hang-up here
    door_printf("lost");
    EXPECT_TRUE(call_ended);
    EXPECT_EQ("", harness_output());
}

TEST_F(OutputTest, ClearScreen) {
    clear_screen();
    EXPECT_EQ("\x0c", harness_take_output());
    call_info.ansi = 1;
    clear_screen();
    EXPECT_EQ("\x1b[2J\x1b[H", harness_take_output());
}

struct CentreCase {
    const char* text;
    int width;
    std::string expected;
};

TEST_F(OutputTest, CenterText) {
    const std::string ten = "0123456789";
    const CentreCase cases[] = {
        {"\x02" "0123456789", 80, std::string(35, ' ') + ten},
        {"0123456789", 81, std::string(35, ' ') + ten},
        {"\x02" "0123456789", 132, std::string(41, ' ') + ten},  // at most 41
        {"\x02" "0123456789", 0, std::string(35, ' ') + ten},    // width 0 is 80
        {"\x03" "1abc\x1b[0;31mdefghij", 80, std::string(35, ' ') + "\x03" "1abc\x1b[0;31mdefghij"},
        {"\x02" "0123456789", 10, ten},  // as wide as the screen: marker removed
        {"", 80, std::string(40, ' ')},
    };
    for (const CentreCase& c : cases) {
        call_info.screen_width = static_cast<int16_t>(c.width);
        char buf[300];
        std::strcpy(buf, c.text);
        EXPECT_EQ(buf, center_text(buf));
        EXPECT_EQ(c.expected, std::string(buf)) << c.text << " / " << c.width;
    }
}

TEST_F(OutputTest, CenterTextStaysWithin255Characters) {
    // Many colour codes make a long text narrow on the screen.
    char buf[300];
    std::string text = repeat("\x03" "1", 120) + "abcdefghijklm";  // 253 bytes, 13 wide
    std::strcpy(buf, text.c_str());
    center_text(buf);
    EXPECT_EQ(255u, std::strlen(buf));
    EXPECT_EQ("  " + text, std::string(buf));
}

TEST_F(OutputTest, DrawInputField) {
    std::strcpy(line_copy, std::string(100, 'q').c_str());
    draw_input_field(60);
    EXPECT_EQ("", harness_take_output());  // no ANSI, no field

    call_info.ansi = 1;
    draw_input_field(60);
    EXPECT_EQ("\x1b[0;1;37;44m" + std::string(60, ' ') + "\x1b[60D", harness_take_output());
    EXPECT_EQ(60u, std::strlen(line_copy));
    // The whole width the cursor moves back over is drawn, up to 79.
    draw_input_field(78);
    EXPECT_EQ("\x1b[0;1;37;44m" + std::string(78, ' ') + "\x1b[78D", harness_take_output());
    draw_input_field(120);
    EXPECT_EQ("\x1b[0;1;37;44m" + std::string(79, ' ') + "\x1b[79D", harness_take_output());
}

}  // namespace
