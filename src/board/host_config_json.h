// The host's configuration as a WWIV 5 board keeps it: config.json in the
// BBS root, {"version": ..., "config": {...}}.  When the file is there it
// stands in for CONFIG.DAT.
#pragma once

#include <cstddef>

constexpr const char* HOST_CONFIG_JSON = "config.json";

// Fills host_config from the file: 0, or -1 when it cannot be read, is not
// a configuration the door can use whole (not JSON, no config object, no
// datadir, a field of the wrong type or longer than the door keeps), or is
// larger than any real one.  On -1 host_config is left zero.
int load_host_config_json(const char* path);
// The same for text already in memory.
int parse_host_config_json(const char* text, size_t len);
