// The sysop's KESP.CFG: fourteen numbered lines that switch the optional
// screens on and name the system news file.  A line that is missing reads
// as off (or as an empty path).
#include "board/event_config.h"

#include <cstring>

#include "board/call_info.h"

EventConfig event_config;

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
    c.greeting_file_enabled = switch_line(t, 3);
    c.bulletins_enabled = switch_line(t, 4);
    c.today_stats_enabled = switch_line(t, 5);
    c.past_days_enabled = switch_line(t, 6);
    c.top_ten_enabled = switch_line(t, 7);
    c.network_stats_enabled = switch_line(t, 8);
    c.your_stats_enabled = switch_line(t, 9);
    c.birthdays_enabled = switch_line(t, 10);
    c.top_ten_show_sysop = switch_line(t, 11);
    c.top_ten_show_sl255 = switch_line(t, 12);
    c.check_file_dates = switch_line(t, 13);

    const char* news = text_line(t, 14);
    size_t n = news ? strnlen(news, sizeof c.news_path - 1) : 0;
    if (n) std::memcpy(c.news_path, news, n);
    c.news_path[n] = '\0';
    return 0;
}

void reset_event_config() { std::memset(&event_config, 0, sizeof event_config); }
