// Word wrap of the text display over random text and screen widths 2-255.
//
// Whatever the text holds, wrapping must end, stay inside its buffers (the
// buffers here are sized to the byte, so the sanitizer sees any overrun) and
// consume the whole text.  For text of letters and single spaces the rows
// are checked as well: none is wider than the screen less one column, and no
// letter is lost, doubled or moved.
//
// Input: byte 0 the width (2 + b % 254), byte 1 the mode bits (1 ANSI,
// 2 letters-and-spaces text, 4 as a file line: cut to 254 bytes, centred
// when marked, given its line end by show_line; a line the one-pass path
// takes must come out byte for byte as show_line sends it), then the
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/call_info.h"
#include "support/harness.h"
#include "support/plain_line_run.h"
#include "term/display.h"
#include "term/output.h"

namespace {

constexpr size_t kMaxText = 2048;
constexpr size_t kFileLine = 254;  // one read of a text file
constexpr size_t kCentred = 255;   // what center_text may grow a line to

void check(bool ok) {
    if (!ok) std::abort();
}

std::string letters_only(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\r' && c != '\n') out += c;
    return out;
}

// Rows of letters and spaces: each fits, and together they hold the text.
void check_plain_rows(const std::string& text, const std::string& out, int width) {
    size_t start = 0;
    for (;;) {
        size_t end = out.find("\r\n", start);
        size_t row = (end == std::string::npos ? out.size() : end) - start;
        check(row <= static_cast<size_t>(width - 1));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    check(letters_only(out) == letters_only(text));
}

// What the one-pass path sends for the text's first line, and the screen
// line it leaves, when it takes that line whole (empty when it does not).
std::string plain_line_output(const std::string& text) {
    const OnePass r = one_pass_line(text);
    return r.taken == text.size() && r.taken > 0 ? r.bytes + r.copy : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    harness_reset();
    // An hour left: the caller's time ends a listing at its next row.
    call_info.seconds_left = 3600;
    call_info.logon_time = 14 * 3600;
    const int width = 2 + data[0] % 254;
    const uint8_t mode = data[1];
    call_info.screen_width = static_cast<int16_t>(width);
    call_info.ansi = mode & 1;
    const bool plain = mode & 2;
    const bool file_line = mode & 4;

    std::string text;
    for (size_t i = 2; i < size && text.size() < kMaxText; ++i) {
        uint8_t b = data[i];
        if (plain) {
            // Letters, and a space only where none stands before it.
            bool space = b % 5 == 0 && !text.empty() && text.back() != ' ';
            text += space ? ' ' : static_cast<char>('a' + b % 26);
        } else if (b != 0) {
            text += static_cast<char>(b);
        }
    }

    int abort_flag = 0;
    if (file_line) {
        if (text.size() > kFileLine) text.resize(kFileLine);
        const std::string one_pass = plain_line_output(text);
        // The room a display line buffer gives: centred text, CR, LF, NUL.
        std::vector<char> buf(kCentred + 3);
        std::memcpy(buf.data(), text.c_str(), text.size() + 1);
        if (buf[0] == 0x02) center_text(buf.data());
        check(std::strlen(buf.data()) <= kCentred);
        harness_take_output();
        reset_output();
        show_line(buf.data(), abort_flag);
        check(buf[0] == '\0');
        if (!one_pass.empty()) check(one_pass == harness_take_output() + line_copy);
        return 0;
    }

    // Exactly the text and its terminator: wrap_text needs no more.
    std::vector<char> buf(text.size() + 1);
    std::memcpy(buf.data(), text.c_str(), text.size() + 1);
    harness_take_output();
    wrap_text(buf.data(), abort_flag);
    check(abort_flag == 0 && buf[0] == '\0');
    const std::string out = harness_take_output();
    if (call_info.ansi) return 0;  // colour sequences stand between the rows
    if (text.empty()) check(out == "\r\n");
    else if (plain) check_plain_rows(text, out, width);
    return 0;
}
