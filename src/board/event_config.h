// The sysop's switches from KESP.CFG.  All off and empty until read, and
// when the file is missing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct EventConfig {
    uint8_t greeting_file_enabled;  // line 3
    uint8_t bulletins_enabled;      // line 4
    uint8_t today_stats_enabled;    // line 5
    uint8_t past_days_enabled;      // line 6
    uint8_t top_ten_enabled;        // line 7
    uint8_t network_stats_enabled;  // line 8
    uint8_t your_stats_enabled;     // line 9
    uint8_t birthdays_enabled;      // line 10
    uint8_t top_ten_show_sysop;     // line 11
    uint8_t top_ten_show_sl255;     // line 12
    uint8_t check_file_dates;       // line 13
    char news_path[PATH_BYTES];     // line 14, whole (it lies within 1024 bytes)
};

extern EventConfig event_config;

// One switch line of KESP.CFG: where it is, what it sets, what the sysop
// calls it.  The reader and kesp --check both go by this table.
struct ConfigSwitch {
    int line;
    uint8_t EventConfig::*field;
    const char* name;
};
constexpr int CONFIG_SWITCH_COUNT = 11;
extern const ConfigSwitch config_switches[CONFIG_SWITCH_COUNT];
// The line that names the news file.
constexpr int CONFIG_NEWS_LINE = 14;

// 0, or -1 when the file cannot be opened (event_config unchanged).
int read_event_config(const char* path);
void reset_event_config();
