// The host's files read at start-up, in the order a call needs them: the
// configuration (config.json on WWIV 5, else CONFIG.DAT), the day's status
// and the network list.
#pragma once

#include "board/load_result.h"

struct HostConfigJsonReport;

// The host's configuration, without the rest: config.json when the BBS
// root has one, else CONFIG.DAT.  found holds the bytes of the image the
// file filled (all of them for config.json).  Not there, or a config.json
// the door cannot use whole: LOAD_MISSING or LOAD_UNREADABLE, path naming it.
// json, when given, says what config.json held, why it was refused or
// which texts were cut.
LoadResult read_host_config(HostConfigJsonReport* json = nullptr);
// The day's status, STATUS.DAT in the call's data directory: found holds
// the bytes of the image it filled.
LoadResult read_host_status();

// All three.  The first failure of the configuration or STATUS.DAT ends the
// load with its result; the network list's own trouble (no memory) comes
// back in *networks, which may be nullptr.
LoadResult load_host_files(LoadResult* networks = nullptr);
