// The greeting: the caller's first sight of the door after the banner.
#include "stats/greeting.h"

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "term/clock.h"
#include "term/display.h"
#include "term/format.h"
#include "term/output.h"

namespace {

// More callers than this in a day and the sysop is "overcome".
constexpr unsigned BUSY_DAY = 50;

void greeting_file_block(uint16_t place_today) {
    door_newline();
    if (place_today > BUSY_DAY) return;
    if (show_random_entry("KESPGRT.TXT") == 1)
        door_println("%sAn %sunseen%s force opens the portal with a creek as you approach...", color(0x02),
                     color(0x0A), color(0x02));
}

// The first caller of the day dares: on WWIV 5 also a caller at level 255
// who finds today's count still at 0, since the host never counts them.
// Counted whole, so a full 16-bit count is no first place.
bool first_today() { return host_status.calls_today + call_not_yet_counted() <= 1; }

void place_today_line(uint16_t place_today) {
    if (!first_today())
        door_println("%sYou are the %s%u%s%s caller today.", color(0x0B), color(0x0E), place_today,
                     ordinal_suffix(place_today), color(0x0B));
    else
        door_println("%sYou are the %s1st%s to dare enter today!", color(0x06), color(0x09), color(0x06));
}

}  // namespace

void time_of_day_greeting() {
    door_newline();
    LocalTime now = clock_local_now();
    const char* greeting = now.hour < 12 ? "Good morning, " : now.hour < 17 ? "Good afternoon, " : "Good evening, ";
    FormatText clock = format_clock(static_cast<uint16_t>(now.hour * 60 + now.minute), true);
    name_case(call_info.handle);
    char handle[sizeof call_info.handle];
    printable_text(call_info.handle, sizeof handle - 1, handle);
    door_println("%s%s%s, it's %s.", color(0x0A), greeting, handle, clock.text);
}

void show_greeting() {
    const uint16_t today = call_place_today();
    if (event_config.greeting_file_enabled) greeting_file_block(today);
    door_newline();
    time_of_day_greeting();
    door_println("%sWelcome to %s!", color(0x0E), host_config.system_name);
    place_today_line(today);
    if (today > BUSY_DAY)
        door_println("%s%s is overcome... More than 50 adventurers have visited here today!", color(0x0B),
                     host_config.sysop_name);
    const uint32_t to_date = call_place_to_date();
    door_println("%sYou are the %s%s%s%s person to visit to date.", color(0x0A), color(0x0F),
                 format_count(to_date).text, ordinal_suffix(to_date), color(0x0A));
    door_newline();
}
