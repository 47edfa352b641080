// The one-key menu of extra screens: the table of entries, the prompt and
// the loop that runs a screen for each key until the caller quits or the
// call ends.
#include "control/main_menu.h"

#include <cstdint>
#include <cstring>

#include "board/call_info.h"
#include "bulletins/maintenance.h"
#include "bulletins/reader.h"
#include "control/call_files.h"
#include "network/net_screen.h"
#include "stats/about.h"
#include "stats/birthdays.h"
#include "stats/past_days.h"
#include "stats/today.h"
#include "stats/top_ten.h"
#include "stats/your_stats.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/time_left.h"

namespace {

bool always() { return true; }

// The screen stops where memory ran out; the door says so and ends.
void network_statistics() { end_if_out_of_memory(show_network_statistics()); }
// The user statistics screens make the tally pass on first use; a
// USER.LST gone since the call began ends the call as at its start.
void todays_statistics() { end_call_if_missing(show_todays_statistics()); }
void top_ten() { end_call_if_missing(show_top_ten()); }
void birthday_watch() { end_call_if_missing(show_birthday_watch()); }

// The key the last prompt returned; "?" draws the menu.
char pending_key = '?';
// Keys the prompt accepts, and the letters shown between its brackets;
// rebuilt each time the entries are drawn.
char menu_keys[32];
char menu_list[64];

// Draws the entries whose condition holds and rebuilds the key strings.
void draw_entries(const char* green, const char* yellow, const char* bright_green) {
    menu_keys[0] = '\0';
    menu_list[0] = '\0';
    door_newline();
    size_t keys = 0, list = 0;
    for (int i = 0; i < menu_entry_count; ++i) {
        const MenuEntry& e = menu_entries[i];
        if (!e.shown()) continue;
        door_println(e.format, green, yellow, green, bright_green);
        menu_keys[keys++] = e.key;
        menu_list[list++] = e.key;
        menu_list[list++] = ',';
    }
    std::memcpy(menu_keys + keys, "Q?", 3);
    std::memcpy(menu_list + list, "Q", 2);
}

void dispatch(char key) {
    for (int i = 0; i < menu_entry_count; ++i) {
        if (menu_entries[i].key == key) {
            menu_entries[i].action();
            return;
        }
    }
}

}  // namespace

// Rows in the order they are shown: A, B, N, P, R, S, T, U, Y.  Each screen
// adds its own row at its place.
const MenuEntry menu_entries[] = {
    {'A', "%s[%sA%s]%sbout KESP", always, show_about},
    {'B', "%s[%sB%s]%sulletin Maintenance", bulletin_maintenance_offered, bulletin_maintenance},
    {'N', "%s[%sN%s]%setwork Statistics", network_stats_offered, network_statistics},
    {'P', "%s[%sP%s]%sast 30 Day's Statistics", past_days_offered, show_past_30_days},
    {'R', "%s[%sR%s]%sead System News/Bulletins", bulletin_reader_offered, read_news_and_bulletins},
    {'S', "%s[%sS%s]%statistics for Today", todays_statistics_offered, todays_statistics},
    {'T', "%s[%sT%s]%sop Ten Users Statistics", top_ten_offered, top_ten},
    {'U', "%s[%sU%s]%sser Birthday Watch", birthday_watch_offered, birthday_watch},
    {'Y', "%s[%sY%s]%sour Statistics", your_statistics_offered, show_your_statistics},
};
const int menu_entry_count = sizeof menu_entries / sizeof menu_entries[0];

void main_menu() {
    for (;;) {
        char green[16], bright_green[16], yellow[16], white[16];
        color_string(0x02, green);
        color_string(0x0A, bright_green);
        color_string(0x0B, yellow);
        if (pending_key == '?') draw_entries(green, yellow, bright_green);
        door_newline();
        check_time_left();
        door_printf("%sWhich option %s[%s]%s: ", yellow, color_string(0x0F, white), menu_list, yellow);
        pending_key = get_one_of(menu_keys);
        door_newline();
        dispatch(pending_key);
        if (pending_key == 'Q' || call_ended) break;
    }
}

void reset_main_menu() {
    pending_key = '?';
    menu_keys[0] = '\0';
    menu_list[0] = '\0';
}
