// Loading the host's files at the start of a call.
#include "board/host_load.h"


#include "board/call_info.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "platform/platform.h"

// Fills host_config, host_status and the network list in turn, each step reporting through a
// LoadResult. A failed configuration or status stops the sequence, since the network list is built
// for the host_status just decoded.
LoadResult read_host_config(HostConfigJsonReport* json) {
    if (platform.file_exists(HOST_CONFIG_JSON)) {
        // A config.json that is present but refused ends the load here; CONFIG.DAT is not tried
        // instead.
        if (load_host_config_json(HOST_CONFIG_JSON, json) < 0) return load_result(LOAD_UNREADABLE, HOST_CONFIG_JSON);
        host_config.host_counts_call_first = true;
        return load_result(LOAD_OK, HOST_CONFIG_JSON, static_cast<long>(sizeof host_config.raw));
    }
    const long got = read_host_image("CONFIG.DAT", host_config.raw, sizeof host_config.raw);
    host_config.host_counts_call_first = false;
    // A short image still passes: 1000 bytes read give LOAD_OK with found 1000, and the other 4660
    // decode as zeros.
    if (got < 0) return load_result(LOAD_MISSING, "CONFIG.DAT");
    decode_host_config();
    return load_result(LOAD_OK, "CONFIG.DAT", got);
}

LoadResult read_host_status() {
    const DataFilePath path = data_file_path("STATUS.DAT");
    const long got = read_host_image(path.text, host_status.raw, sizeof host_status.raw);
    if (got < 0) return load_result(LOAD_MISSING, path.text);
    decode_host_status();
    return load_result(LOAD_OK, path.text, got);
}

LoadResult load_host_files(LoadResult* networks) {
    const LoadResult config = read_host_config();
    if (!load_ok(config)) return config;
    const LoadResult status = read_host_status();
    if (!load_ok(status)) return status;
    const LoadResult nets = load_network_list();
    if (networks) *networks = nets;
    // Still LOAD_OK when the network list failed.
    return status;
}
