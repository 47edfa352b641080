// The sysop's KESP.CFG: fourteen numbered lines that switch the optional
// screens on and name the system news file.  A line that is missing reads
// as off (or as an empty path).
#include "board/event_config.h"

#include <cstring>

#include "board/call_info.h"

EventConfig event_config;

const ConfigSwitch config_switches[CONFIG_SWITCH_COUNT] = {
    {3, &EventConfig::greeting_file_enabled, "greeting file"},
    {4, &EventConfig::bulletins_enabled, "news and bulletins"},
    {5, &EventConfig::today_stats_enabled, "today's statistics (S)"},
    {6, &EventConfig::past_days_enabled, "past 30 days (P)"},
    {7, &EventConfig::top_ten_enabled, "top ten (T)"},
    {8, &EventConfig::network_stats_enabled, "network statistics (N)"},
    {9, &EventConfig::your_stats_enabled, "your statistics (Y)"},
    {10, &EventConfig::birthdays_enabled, "birthday watch (U)"},
    {11, &EventConfig::top_ten_show_sysop, "top ten shows user 1"},
    {12, &EventConfig::top_ten_show_sl255, "top ten shows SL 255"},
    {13, &EventConfig::check_file_dates, "bulletins new by file date"},
};

namespace {

// A switch keeps the low 8 bits of its number: 256 is off, -1 is on.
uint8_t switch_line(const TextLines& t, int n) {
    const char* s = text_line(t, n);
    return s ? static_cast<uint8_t>(static_cast<unsigned long>(parse_number(s))) : 0;
}

}  // namespace

int read_event_config(const char* path) {
    static TextLines t;
    if (split_lines(path, &t) < 0) return -1;
    EventConfig& c = event_config;
    // Lines 1 and 2 are the sysop's own notes.
    for (const ConfigSwitch& s : config_switches) c.*s.field = switch_line(t, s.line);

    const char* news = text_line(t, CONFIG_NEWS_LINE);
    size_t n = news ? strnlen(news, sizeof c.news_path - 1) : 0;
    if (n) std::memcpy(c.news_path, news, n);
    c.news_path[n] = '\0';
    return 0;
}

void reset_event_config() { std::memset(&event_config, 0, sizeof event_config); }
