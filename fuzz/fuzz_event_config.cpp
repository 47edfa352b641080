// Random KESP.CFG files: the reader must never crash or overrun.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/call_info.h"
#include "board/event_config.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = make_temp_dir() + "/KESP.CFG";
    harness_reset();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    if (read_event_config(path.c_str()) != 0) __builtin_trap();
    if (std::strlen(event_config.news_path) >= sizeof event_config.news_path) __builtin_trap();
    // The news file's path is line 14 whole.
    static TextLines lines;
    split_lines(path.c_str(), &lines);
    const char* news = text_line(lines, 14);
    if (std::strcmp(event_config.news_path, news ? news : "") != 0) __builtin_trap();
    return 0;
}
