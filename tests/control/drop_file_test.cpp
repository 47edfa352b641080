// The line splitter, the number rule and the drop file's fields.
#include <string>
#include <vector>

#include "board/call_info.h"
#include "control_test.h"

namespace {

// Feeds raw bytes, or the default board with one line altered, to split_lines, parse_number and
// read_drop_file, and compares the results with what the door should hold. split goes straight to
// the line splitter, while read_with writes a whole board and reads its CHAIN.TXT. Fields land in
// the global call_info and refused paths in refused_drop_lines, so each expectation belongs to the
// read just before it. Files are reached by full path, so no test here has to enter the board's
// directory.
class DropFileTest : public ControlTest {
protected:
    // Writes bytes as a file of the test directory and splits it.
    std::vector<std::string> split(const std::string& bytes) {
        write_file(path("T.TXT"), bytes);
        TextLines t;
        int n = split_lines(path("T.TXT").c_str(), &t);
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(text_line(t, i));
        // One past the last line must give a null pointer, which tells a missing line from an
        // empty one.
        EXPECT_EQ(nullptr, text_line(t, n + 1));
        return out;
    }
    // Reads the default board's drop file with one line changed.
    void read_with(int line, const std::string& value) {
        Board b = default_board();
        set_drop(b, line, value);
        write(b);
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's
        // checks would still run on whatever call_info then holds.
        ASSERT_EQ(0, read_drop_file(path("CHAIN.TXT").c_str()));
    }
};

using Lines = std::vector<std::string>;

// CR LF counts as one end, a lone CR or LF as one each. In a CR CR LF b LF LF, the first CR ends
// "a", CR LF ends an empty line, LF ends "b" and the last LF ends another empty line: four lines.
// Text after the last line end is dropped.
TEST_F(DropFileTest, SplitLinesEndsLinesAtEveryKindOfLineEnd) {
    struct Case {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},                // Linux hosts
        {"a\rb\r", {"a", "b"}},                // a lone CR takes nothing from the next line
        {"a\r\r\nb\n\n", {"a", "", "b", ""}},  // CR, then CR LF
        {"a\r\nunterminated", {"a"}},
        {"", {}},
        {"\r\n", {""}},
        {std::string("x\0y\r\n", 5), {"x"}},  // a NUL ends the text early
    };
    // PrintToString escapes the control bytes, so a failure shows which line ends were in the
    // case.
    for (const Case& c : cases) EXPECT_EQ(c.lines, split(c.bytes)) << testing::PrintToString(c.bytes);
}

TEST_F(DropFileTest, SplitLinesKeepsFiftyLinesOfTheFirst1024Bytes) {
    std::string many;
    // Sixty numbers with CR LF take 9 * 3 + 51 * 4 = 231 bytes, far below 1024, so it is the line
    // limit that stops at 50 here and not the byte limit.
    for (int i = 1; i <= 60; ++i) many += std::to_string(i) + "\r\n";
    Lines got = split(many);
    ASSERT_EQ(50u, got.size());
    EXPECT_EQ("50", got[49]);

    // A line cut at byte 1024 has no line end there and is not a line.
    std::string big = std::string(1020, 'x') + "\r\n" + "cut-off\r\n";
    // The first line takes 1020 + 2 = 1022 bytes, which leaves just "cu" of the second inside the
    // window.
    EXPECT_EQ(Lines{std::string(1020, 'x')}, split(big));
    // With no line end in the first 1024 bytes there are no lines at all; the long text is not
    // handed out as a cut line.
    EXPECT_EQ(Lines{}, split(std::string(5000, 'y') + "\r\n"));

    TextLines t;
    // A missing file gives -1, unlike an empty one, which the first test shows to have 0 lines.
    EXPECT_EQ(-1, split_lines(path("MISSING.TXT").c_str(), &t));
}

// White space may stand before the sign but not after it, so "- 5" is 0. Reading stops at the
// first character that is no digit, and text without a number gives 0 rather than an error.
TEST_F(DropFileTest, ParseNumberTakesSignAndDigitsAfterWhiteSpace) {
    struct Case {
        const char* text;
        long value;
    } cases[] = {
        {"1", 1},    {"01", 1},   {"  1", 1},  {"\t-1", -1}, {"+7", 7},     {"12abc", 12},
        {"abc", 0},  {"", 0},     {"-", 0},    {"- 5", 0},   {"3 4", 3},    {"65536", 65536},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value, parse_number(c.text)) << '"' << c.text << '"';
    // Far beyond any integer: the low bits still come out right.
    EXPECT_EQ(0x0000u, static_cast<uint16_t>(parse_number("18446744073709551616")));  // 2^64
    // 10^20 is a multiple of 2^16, so the low 16 bits are those of 70000: 70000 - 65536 = 4464. A
    // parser that stopped at the largest long would fail here, so overflow has to wrap.
    EXPECT_EQ(4464u, static_cast<uint16_t>(parse_number("100000000000000070000")));  // 10^20 + 70000
}

TEST_F(DropFileTest, DefaultDropFileFillsEveryField) {
    write(default_board());
    ASSERT_EQ(0, read_drop_file(path("CHAIN.TXT").c_str()));
    const CallInfo& c = call_info;
    EXPECT_EQ(2, c.user_number);
    EXPECT_STREQ("TEST USER", c.handle);
    EXPECT_EQ(80, c.screen_width);
    EXPECT_EQ(24, c.screen_lines);
    EXPECT_EQ(0, c.is_sysop);
    EXPECT_EQ(1, c.ansi);
    EXPECT_EQ(0, c.remote);
    EXPECT_DOUBLE_EQ(3600.0, c.seconds_left);
    EXPECT_STREQ("gfiles/", c.gfiles_dir);
    EXPECT_STREQ("data/", c.data_dir);
    // This path is joined from two drop file lines, the gfiles directory and the log's name; the
    // path test below changes each half on its own.
    EXPECT_STREQ("gfiles/sysop.log", c.sysop_log_path);
    EXPECT_EQ(1, c.com_port);
    EXPECT_STREQ("Test Board", c.bbs_name);
    EXPECT_STREQ("The Sysop", c.sysop_name);
    EXPECT_EQ(50340, c.logon_time);
    EXPECT_EQ(60, c.seconds_on);
    EXPECT_STREQ("8N1", c.com_params);
    EXPECT_EQ(38400u, c.com_speed);
}

TEST_F(DropFileTest, NumberAndTimeLinesKeepTheirFieldsBits) {
    read_with(DROP_USER_NUMBER, "70000");
    // 70000 - 65536 = 4464.
    EXPECT_EQ(4464, call_info.user_number);  // low 16 bits
    read_with(DROP_USER_NUMBER, "-1");
    // -1 has all 16 bits set, which reads as 65535 in this unsigned field.
    EXPECT_EQ(65535, call_info.user_number);
    read_with(DROP_SCREEN_WIDTH, "65616");
    // 65616 - 65536 = 80, so the width too keeps its low 16 bits.
    EXPECT_EQ(80, call_info.screen_width);
    read_with(DROP_COM_SPEED, "115200");
    // The speed needs more than 16 bits: cut like the user number, 115200 would become 49664.
    EXPECT_EQ(115200u, call_info.com_speed);

    // The number is read as far as it makes sense: "12e" lacks its exponent's digits and gives 12,
    // "2,5" stops at the comma, and "0x10" stops after the 0. The seventy leading zeros show that
    // a long line is not cut before its value.
    struct Seconds {
        std::string line;
        double value;
    } seconds[] = {
        {"  3600.00", 3600.0},
        {"0.1", static_cast<double>(0.1f)},  // single precision
        {"-500", -500.0},
        {"1.5e3", 1500.0},
        {".5", 0.5},
        {"3600.", 3600.0},
        {"12e", 12.0},
        {"2,5", 2.0},
        {"nan", 0.0},
        {"inf", 0.0},
        {"0x10", 0.0},  // decimal only
        {"", 0.0},
        {std::string(70, '0') + "60", 60.0},
        {"1e30", 10000000.0},  // far beyond any call: held to ten million seconds
    };
    for (const Seconds& c : seconds) {
        read_with(DROP_SECONDS_LEFT, c.line);
        // The comparison allows just a few units in the last place, so 0.1 kept in double
        // precision would not pass for 0.1f.
        EXPECT_DOUBLE_EQ(c.value, call_info.seconds_left) << '"' << c.line << '"';
    }
}

// Widths from 2 to 255 are used as given, smaller ones become 80 and larger ones 255. "-5" has to
// count as negative: taken as 65531 it would give 255 instead of 80.
TEST_F(DropFileTest, ScreenWidthStaysUsable) {
    struct Case {
        const char* line;
        int width;
    } cases[] = {{"80", 80}, {"132", 132}, {"2", 2}, {"1", 80}, {"0", 80}, {"-5", 80}, {"", 80}, {"30000", 255}};
    for (const Case& c : cases) {
        read_with(DROP_SCREEN_WIDTH, c.line);
        EXPECT_EQ(c.width, screen_width()) << c.line;
    }
}

TEST_F(DropFileTest, TextsAreCutToTheirFieldsAndDirectoriesEndInASeparator) {
    read_with(DROP_HANDLE, std::string(100, 'H'));
    // The handle keeps 32 characters; the rest of the line is dropped without an error.
    EXPECT_EQ(std::string(32, 'H'), call_info.handle);
    read_with(DROP_DATA_DIR, "/srv/bbs/data");
    EXPECT_STREQ("/srv/bbs/data/", call_info.data_dir);
    read_with(DROP_DATA_DIR, "C:\\WWIV\\DATA");
    // The added separator follows the style of the path, a backslash here and a slash above.
    EXPECT_STREQ("C:\\WWIV\\DATA\\", call_info.data_dir);
    read_with(DROP_COM_PARAMS, "8N1-extra");
    EXPECT_STREQ("8N1-", call_info.com_params);
    // Cutting a text is normal and is not recorded; refused_drop_lines is for paths, where a cut
    // would name another place.
    EXPECT_EQ(0, refused_drop_lines.count);
}

TEST_F(DropFileTest, PathsAreKeptWholeOrRefusedNeverCut) {
    const std::string root = "/" + std::string(250, 'r');
    const std::string longest(PATH_BYTES - 2, 'p');  // and its separator, and the terminator
    struct Case {
        int line;
        std::string value;
        std::string gfiles, data, log;  // the fields it gives
        // The lines expected in refused_drop_lines. A gfiles directory of the longest size is
        // accepted itself but leaves no room for "sysop.log", so the log's line is the one
        // refused. When the directory is refused, the log path is empty too, yet just the
        // directory's line is listed.
        std::vector<int> refused;
    } cases[] = {
        {DROP_DATA_DIR, root + "/data", "gfiles/", root + "/data/", "gfiles/sysop.log", {}},
        {DROP_GFILES_DIR, root + "/gfiles", root + "/gfiles/", "data/", root + "/gfiles/sysop.log", {}},
        {DROP_SYSOP_LOG, std::string(200, 'L'), "gfiles/", "data/", "gfiles/" + std::string(200, 'L'), {}},
        {DROP_DATA_DIR, longest, "gfiles/", longest + "/", "gfiles/sysop.log", {}},
        {DROP_DATA_DIR, longest + "p", "gfiles/", "", "gfiles/sysop.log", {DROP_DATA_DIR}},
        // Without its directory there is no sysop log, rather than one in the BBS root.
        {DROP_GFILES_DIR, longest + "p", "", "data/", "", {DROP_GFILES_DIR}},
        {DROP_GFILES_DIR, longest, longest + "/", "data/", "", {DROP_SYSOP_LOG}},
        // Longer than the drop file may be: the line never ends, and says so.
        {DROP_GFILES_DIR, std::string(4 * PATH_BYTES, 'g'), "", "", "", {DROP_GFILES_DIR}},
    };
    for (const Case& c : cases) {
        // Only the drop file: the board writer would make these directories.
        Board b = default_board();
        set_drop(b, c.line, c.value);
        write_file(path("CHAIN.TXT"), encode_drop(b));
        ASSERT_EQ(0, read_drop_file(path("CHAIN.TXT").c_str()));
        const std::string what = "line " + std::to_string(c.line) + ", " + std::to_string(c.value.size()) + " bytes";
        EXPECT_EQ(c.gfiles, call_info.gfiles_dir) << what;
        EXPECT_EQ(c.data, call_info.data_dir) << what;
        EXPECT_EQ(c.log, call_info.sysop_log_path) << what;
        // Turns the used part of the fixed array into a vector, so count and entries are compared
        // in one step.
        EXPECT_EQ(c.refused, std::vector<int>(refused_drop_lines.line, refused_drop_lines.line + refused_drop_lines.count))
            << what;
        // The lines after a long path are still read.
        if (c.value.size() < PATH_BYTES) {
            // Left out for the last case alone, whose endless line hides the lines after it, the
            // board name among them.
            EXPECT_STREQ("Test Board", call_info.bbs_name) << what;
        }
    }
}

TEST_F(DropFileTest, MissingLinesReadAsEmptyOrZero) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"LF only", [] {
             // Each lambda is called on the spot, so the table holds finished bytes and the loop
             // has nothing left to build.
             Board b = default_board();
             b.line_end = "\n";
             return encode_drop(b);
         }()},
        {"20 lines", [] {
             Board b = default_board();
             // Cuts between two checked fields: the data directory is still among the first 20
             // lines, the port and the board name are not.
             b.drop.resize(20);
             return encode_drop(b);
         }()},
        {"30 lines", [] {
             Board b = default_board();
             // The port parameters are still there, while the speed's line is gone and has to read
             // as 0.
             b.drop.resize(30);
             return encode_drop(b);
         }()},
        {"beyond 1024 bytes", [] {
             Board b = default_board();
             set_drop(b, 3, std::string(1100, 'r'));
             return encode_drop(b);
         }()},
    };
    for (const Case& c : cases) {
        harness_reset();
        write_file(path("CHAIN.TXT"), c.bytes);
        ASSERT_EQ(0, read_drop_file(path("CHAIN.TXT").c_str())) << c.name;
        std::string name = c.name;
        if (name == "LF only") {
            // Linux hosts' drop files read like CR LF ones.
            EXPECT_STREQ("Test Board", call_info.bbs_name);
            EXPECT_EQ(38400u, call_info.com_speed);
        } else if (name == "20 lines") {
            EXPECT_EQ(0, call_info.com_port);
            EXPECT_STREQ("", call_info.bbs_name);
            EXPECT_STREQ("", call_info.com_params);
            EXPECT_STREQ("data/", call_info.data_dir);
        } else if (name == "30 lines") {
            EXPECT_STREQ("8N1", call_info.com_params);
            EXPECT_EQ(0u, call_info.com_speed);
        } else {
            // Only lines 1 and 2 lie within the first 1024 bytes.
            EXPECT_EQ(2, call_info.user_number);
            EXPECT_STREQ("TEST USER", call_info.handle);
            // The default board has ANSI on, so 0 here comes from the missing line.
            EXPECT_EQ(0, call_info.ansi);
            EXPECT_STREQ("", call_info.data_dir);
            EXPECT_STREQ("", call_info.sysop_log_path);
        }
    }
}

TEST_F(DropFileTest, ALoneCrLeavesTheNextLineWhole) {
    Board b = default_board();
    b.line_end = "\r";
    write(b);
    ASSERT_EQ(0, read_drop_file(path("CHAIN.TXT").c_str()));
    // If a CR swallowed whatever byte follows it, this would read "EST USER".
    EXPECT_STREQ("TEST USER", call_info.handle);
    EXPECT_STREQ("Test Board", call_info.bbs_name);
}

}  // namespace
