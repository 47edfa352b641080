// Word wrap over arbitrary text and screen widths: it must neither overrun
// its buffer nor loop, and it must consume the whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "control/call_info.h"
#include "support/harness.h"
#include "term/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    harness_reset();
    call_info.screen_width = static_cast<int16_t>(2 + data[0] % 254);  // 2..255
    call_info.ansi = data[1] & 1;
    data += 2;
    size -= 2;

    // The text, with two bytes to spare as the callers give it.
    constexpr size_t kMax = 1024;
    char text[kMax + 3];
    size_t n = 0;
    for (size_t i = 0; i < size && n < kMax; ++i)
        if (data[i]) text[n++] = static_cast<char>(data[i]);
    text[n] = '\0';

    char line[kMax + 3];
    std::memcpy(line, text, n + 1);
    int abort_flag = 0;
    wrap_text(text, abort_flag);
    if (text[0] != '\0') std::abort();

    // show_line adds the line end first.
    show_line(line, abort_flag);
    if (line[0] != '\0' && !abort_flag) std::abort();
    return 0;
}
