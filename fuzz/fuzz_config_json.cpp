// Random config.json files: the reader either takes the file whole or
// refuses it, never crashes, and leaves every decoded text bounded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "board/host_config_json.h"
#include "board/host_files.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = make_temp_dir() + "/config.json";
    harness_reset();
    write_file(path, std::string(reinterpret_cast<const char*>(data), size));
    int r = load_host_config_json(path.c_str());
    if (r != 0 && r != -1) __builtin_trap();
    if (r == 0 && host_config.data_dir[0] == '\0') __builtin_trap();
    if (std::strlen(host_config.data_dir) >= sizeof host_config.data_dir) __builtin_trap();
    if (std::strlen(host_config.sysop_name) >= sizeof host_config.sysop_name) __builtin_trap();
    if (std::strlen(host_config.system_name) >= sizeof host_config.system_name) __builtin_trap();
    // A configuration taken has its data directory ended by a separator;
    // one refused leaves nothing behind.
    const size_t n = std::strlen(host_config.data_dir);
    if (r == 0 && host_config.data_dir[n - 1] != '/' && host_config.data_dir[n - 1] != '\\') __builtin_trap();
    if (r != 0 && (n != 0 || host_config.max_users != 0 || host_config.system_name[0] != '\0')) __builtin_trap();
    // A data directory taken is the file's whole, however long.
    if (r == 0) {
        const auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
        const std::string given = doc["config"]["datadir"].get<std::string>();
        if (std::string(host_config.data_dir).compare(0, given.size(), given) != 0 || n - given.size() > 1)
            __builtin_trap();
    }
    return 0;
}
