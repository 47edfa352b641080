// Random ZLOG.DAT bytes: the Past 30 days screen must end, show at most 30
// days, and write only bounded lines of printable text: whatever a date
// field holds, no byte below 0x20 or 0x7F reaches the caller but the CR LF
// that ends each line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "board/call_info.h"
#include "stats/past_days.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = make_temp_dir();
    harness_reset();
    write_file(dir + "/ZLOG.DAT", std::string(reinterpret_cast<const char*>(data), size));
    std::snprintf(call_info.data_dir, sizeof call_info.data_dir, "%s/", dir.c_str());
    call_info.is_sysop = 1;  // a local sysop: no sysop-log entry to grow between runs
    call_info.remote = 0;
    show_past_30_days();

    // The heading's six lines and at most 30 days, none of them runaway.
    const std::string out = harness_take_output();
    size_t lines = 0, start = 0;
    for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", start)) {
        if (at - start > 120) __builtin_trap();
        ++lines;
        start = at + 2;
    }
    if (lines > 6 + 30) __builtin_trap();
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        const bool line_end = (c == '\r' && i + 1 < out.size() && out[i + 1] == '\n') ||
                              (c == '\n' && i > 0 && out[i - 1] == '\r');
        if ((c < 0x20 || c == 0x7F) && !line_end) __builtin_trap();
    }
    if (start != out.size()) __builtin_trap();
    return 0;
}
