// Random drop files: the reader must fill call_info within its bounds and
// never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/call_info.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = make_temp_dir() + "/CHAIN.TXT";
    harness_reset();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    if (read_drop_file(path.c_str()) != 0) __builtin_trap();
    // Every text stays terminated inside its field.
    if (std::strlen(call_info.handle) >= sizeof call_info.handle) __builtin_trap();
    if (std::strlen(call_info.sysop_log_path) >= sizeof call_info.sysop_log_path) __builtin_trap();
    int w = screen_width();
    if (w < 2 || w > 255) __builtin_trap();
    return 0;
}
