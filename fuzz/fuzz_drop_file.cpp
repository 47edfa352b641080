// Random drop files: the reader must fill call_info within its bounds and
// never crash, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/call_info.h"
#include "support/harness.h"

// Each input goes into one CHAIN.TXT, in a temporary directory made once per process, and is read
// into call_info by read_drop_file. The same file is then split into lines again, so that the
// paths in call_info can be held against the text they came from. A broken rule traps, which the
// fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = make_temp_dir() + "/CHAIN.TXT";
    harness_reset();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    if (read_drop_file(path.c_str()) != 0) __builtin_trap();
    // Every text stays terminated inside its field.
    const CallInfo& c = call_info;
    // strnlen gives the field's full size when it finds no zero byte, so a missing terminator is
    // caught without reading past the field. The strlen calls further down rely on these checks.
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
    // A path is the drop file's line whole (with its separator) or, refused,
    // nothing: never cut.
    static TextLines lines;
    split_drop_lines(path.c_str(), &lines);
    auto refused = [](int line) {
        for (int i = 0; i < refused_drop_lines.count; ++i)
            if (refused_drop_lines.line[i] == line) return true;
        return false;
    };
    for (int line : {DROP_PATH_FIRST_LINE, DROP_PATH_FIRST_LINE + 1}) {
        const char* field = line == DROP_PATH_FIRST_LINE ? c.gfiles_dir : c.data_dir;
        const char* given = text_line(lines, line);
        // A line the file lacks counts as empty. Once the first n bytes match, the field is at
        // least n long, so the subtraction below cannot wrap; "gfiles" may become "gfiles/", 7 - 6
        // = 1.
        const size_t n = given ? std::strlen(given) : 0;
        if (refused(line)) {
            if (field[0] != '\0') __builtin_trap();
        } else if (std::strncmp(field, given ? given : "", n) != 0 || std::strlen(field) - n > 1) {
            __builtin_trap();
        }
    }
    const char* log_name = text_line(lines, DROP_PATH_LAST_LINE);
    std::string log = std::string(c.gfiles_dir) + (log_name ? log_name : "");
    // Either refusal must empty the whole log path, not leave a directory or a name alone.
    if (refused(DROP_PATH_FIRST_LINE) || refused(DROP_PATH_LAST_LINE)) log.clear();
    if (log != c.sysop_log_path) __builtin_trap();
    // Written as a negated range so that a NaN, which fails both comparisons, traps too.
    if (!(c.seconds_left >= -10000000.0 && c.seconds_left <= 10000000.0)) __builtin_trap();
    int w = screen_width();
    if (w < 2 || w > 255) __builtin_trap();
    return 0;
}
