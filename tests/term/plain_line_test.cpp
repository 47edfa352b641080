// Lines of a text file taken by the one-pass path must reach the caller
// exactly as the general path (show_line, write_row) sends them, with the
// same copy of the screen line left behind, and the lines it declines
// must be the ones that path treats differently.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/user_record.h"
#include "term/display.h"
#include "term/output.h"
#include "support/plain_line_run.h"
#include "support/temp_dirs.h"
#include "term_test.h"

namespace {

class PlainLineTest : public TermTest {
protected:
    void TearDown() override { caller_record_loaded = false; }
};

struct Sent {
    std::string bytes, copy;
    bool operator==(const Sent& o) const { return bytes == o.bytes && copy == o.copy; }
};

Sent one_pass(const std::string& text, size_t* taken) {
    const OnePass r = one_pass_line(text);
    *taken = r.taken;
    return Sent{r.bytes, r.copy};
}

// The same line as show_text_file's general path takes it: one line read
// (at most 254 bytes, up to its LF), then show_line.
Sent general(const std::string& text) {
    size_t len = text.find('\n');
    len = len == std::string::npos ? text.size() : len + 1;
    if (len > 254) len = 254;
    char line[300] = {};
    std::memcpy(line, text.data(), len);
    if (line[0] == 0x02) center_text(line);
    reset_output();
    harness_take_output();
    int abort_flag = 0;
    show_line(line, abort_flag);
    return Sent{harness_take_output(), line_copy};
}

struct Case {
    const char* name;
    std::string text;
    bool plain;
};

const std::string a78(78, 'a'), a79(79, 'a'), a80(80, 'a');

const Case CASES[] = {
    {"LF", "one two\n", true},
    {"CR LF", "one two\r\nnext\n", true},
    {"empty line", "\n", true},
    {"empty CR LF", "\r\n", true},
    {"colour codes", "\x03" "1net\x03" "0 and \x03" "7x\n", true},
    {"code at the start and before the end", "\x03" "3x\x03" "0\n", true},
    {"code naming no slot", "a\x03" "9b\x03" "Zc\n", true},
    {"code taking a control byte", "a\x03\x03" "b\x03\tc\n", true},
    {"tab and bell take a column", "a\tb\x07" "c\n", true},
    {"centring mark elsewhere", "a\x02" "b\n", true},
    {"79 columns fit", a79 + "\n", true},
    {"78 columns and codes", a78 + "\x03" "1b\x03" "2\n", true},
    {"80 columns wrap", a80 + "\n", false},
    {"centred", "\x02title\n", false},
    {"Ctrl-A", "a\x01" "b\n", false},
    {"backspace", "a\bb\n", false},
    {"escape", "\x1b[31mred\n", false},
    {"CR inside", "a\rb\n", false},
    {"NUL inside", std::string("a\0b\n", 4), false},
    {"code before the line end", "ab\x03\n", false},
    {"code taking Ctrl-A", "a\x03\x01" "b\n", false},
    {"no line end", "abc", false},
    {"CR at the end", "abc\r", false},
    {"longer than a line read", std::string(260, 'w') + "\n", false},
    {"LF just inside a line read", "\x03" "1" + std::string(249, 'w') + "\x03" "0\n", false},
    {"trailing space kept", "abc \n", true},
};

TEST_F(PlainLineTest, TakesOnlyLinesTheGeneralPathSendsAsTheyStand) {
    for (int ansi = 0; ansi < 2; ++ansi) {
        call_info.ansi = ansi;
        for (const Case& c : CASES) {
            size_t taken = 0;
            const Sent fast = one_pass(c.text, &taken);
            EXPECT_EQ(c.plain, taken > 0) << c.name << " ansi " << ansi;
            if (taken == 0) continue;
            EXPECT_EQ(c.text.find('\n') + 1, taken) << c.name;
            EXPECT_EQ(general(c.text), fast) << c.name << " ansi " << ansi;
        }
    }
}

// A slot whose colour is the caller's "none" has an empty sequence; the
// caller's own slot 0 closes every line.
TEST_F(PlainLineTest, CallerColoursAndEmptySlots) {
    call_info.ansi = 1;
    caller_record_loaded = true;
    caller_record.raw[USER_STATUS_FLAGS] = 0x02;
    caller_record.raw[USER_COLORS + 0] = 0x1F;
    caller_record.raw[USER_COLORS + 1] = 0x00;
    caller_record.raw[USER_COLORS + 2] = 0x0E;
    size_t taken = 0;
    const std::string text = "a\x03" "1b\x03" "2c\x03" "0\n";
    const Sent fast = one_pass(text, &taken);
    ASSERT_GT(taken, 0u);
    EXPECT_EQ(general(text), fast);
#define OWN_0 "\x1b[0;1;37;44m"
    EXPECT_EQ("ab" SGR_BOLD_YELLOW "c" OWN_0 OWN_0 "\n" OWN_0 "\r" OWN_0 OWN_0, fast.bytes);
#undef OWN_0
}

// Random lines of the bytes that matter, at widths from the narrowest on.
TEST_F(PlainLineTest, RandomLinesMatchTheGeneralPath) {
    const std::string alphabet = std::string("ab \x03\x03\x03" "0179\t\x01\x02\b\x1b\r\n\n\xff", 19) + '\0';
    std::mt19937 draw(2026);
    int taken_lines = 0;
    for (int round = 0; round < 20000; ++round) {
        call_info.ansi = round & 1;
        const int widths[] = {80, 40, 2, 132};
        call_info.screen_width = static_cast<int16_t>(widths[(round >> 1) % 4]);
        std::string text;
        const size_t len = draw() % 90;
        for (size_t i = 0; i < len; ++i) text += alphabet[draw() % alphabet.size()];
        if (draw() % 2) text += '\n';
        size_t taken = 0;
        const Sent fast = one_pass(text, &taken);
        if (taken == 0) continue;
        ++taken_lines;
        ASSERT_EQ(general(text), fast) << "round " << round;
    }
    EXPECT_GT(taken_lines, 1000) << "the draw must give plain lines";
}

// Where two long outputs first differ, for a short failure message.
size_t first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// Whole files: every line, plain or not, across the file's buffer-fulls,
// as the general path sends it line by line.
TEST_F(PlainLineTest, FilesOfMixedLinesAcrossBufferEnds) {
    std::mt19937 draw(7);
    const char* const pieces[] = {"word ", "\x03" "1net\x03" "0 ", "\x02", "\x01", "x\b", "\x1b[1m", "\t"};
    std::string text;
    while (text.size() < 3 * 4096 + 100) {
        const size_t words = draw() % 20;
        for (size_t w = 0; w < words; ++w) text += pieces[draw() % 10 < 8 ? draw() % 2 : 2 + draw() % 5];
        text += draw() % 9 ? "\n" : "\r\n";
    }
    text += "last line, no LF";
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/MIXED.TXT";
    write_file(path, text);
    for (int ansi = 0; ansi < 2; ++ansi) {
        call_info.ansi = ansi;
        // What the platform's text reading gives: CR LF as LF.
        std::string read;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) read += text[i];
        std::string expected;
        for (size_t at = 0; at < read.size();) {
            size_t len = read.find('\n', at);
            len = (len == std::string::npos ? read.size() : len + 1) - at;
            if (len > 254) len = 254;
            expected += general(read.substr(at, len)).bytes;
            at += len;
        }
        door_newline();  // the file's end
        expected += harness_take_output();
        reset_output();
        show_text_file(path.c_str());
        std::string got = harness_take_output();
        EXPECT_EQ(expected.size(), first_difference(expected, got)) << "show_text_file, ansi " << ansi;
        call_info.screen_lines = 0;  // never a page prompt
        show_file(path.c_str());
        got = harness_take_output();
        EXPECT_EQ(expected.size(), first_difference(expected, got)) << "show_file, ansi " << ansi;
        EXPECT_EQ(expected.size(), got.size());
        call_info.screen_lines = 24;
    }
}

}  // namespace
