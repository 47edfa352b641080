// Random drop files: the reader must fill call_info within its bounds and
// never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/call_info.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = make_temp_dir() + "/CHAIN.TXT";
    harness_reset();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    if (read_drop_file(path.c_str()) != 0) __builtin_trap();
    // Every text stays terminated inside its field.
    const CallInfo& c = call_info;
    if (strnlen(c.handle, sizeof c.handle) >= sizeof c.handle) __builtin_trap();
    if (strnlen(c.gfiles_dir, sizeof c.gfiles_dir) >= sizeof c.gfiles_dir) __builtin_trap();
    if (strnlen(c.data_dir, sizeof c.data_dir) >= sizeof c.data_dir) __builtin_trap();
    if (strnlen(c.sysop_log_path, sizeof c.sysop_log_path) >= sizeof c.sysop_log_path) __builtin_trap();
    if (strnlen(c.bbs_name, sizeof c.bbs_name) >= sizeof c.bbs_name) __builtin_trap();
    if (strnlen(c.sysop_name, sizeof c.sysop_name) >= sizeof c.sysop_name) __builtin_trap();
    if (strnlen(c.com_params, sizeof c.com_params) >= sizeof c.com_params) __builtin_trap();
    // A directory that names anything ends in a separator.
    for (const char* dir : {c.gfiles_dir, c.data_dir}) {
        size_t n = std::strlen(dir);
        if (n > 0 && dir[n - 1] != '/' && dir[n - 1] != '\\') __builtin_trap();
    }
    if (!(c.seconds_left >= -10000000.0 && c.seconds_left <= 10000000.0)) __builtin_trap();
    int w = screen_width();
    if (w < 2 || w > 255) __builtin_trap();
    return 0;
}
