// The call from start to end: the start-up steps in
// their fixed order, the extra-screens question, the menu and the goodbye.
//
// An ended call (time up, idle caller, carrier lost) does not cut the flow
// short: output falls silent and prompts answer at once, so every call
// leaves through the goodbye with exit code 0.
#include "control/door.h"

#include <cstdio>

#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/user_record.h"
#include "control/call_files.h"
#include "control/logon_block.h"
#include "control/main_menu.h"
#include "platform/platform.h"
#include "stats/greeting.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/sysop_log.h"
#include "term/time_left.h"

namespace {

constexpr const char* VERSION_TEXT = "v" KESP_VERSION;

void show_banner() {
    char title[256];
    std::snprintf(title, sizeof title, "Vaskirel %s", VERSION_TEXT);
    center_text(title);
    char white[16];
    door_println("%s%s", color_string(0x0F, white), title);
}

void say_goodbye() {
    sysop_log("");
    door_newline();
    char green[16], white[16], normal[16];
    color_string(0x0A, green);
    color_string(0x0F, white);
    color_string(0x07, normal);
    door_println("%sReturning to %s%s%s...%s", green, white, call_info.bbs_name, green, normal);
}

}  // namespace

void door_call(const char* opening_note) {
    clear_screen();
    check_time_expired();
    show_banner();
    if (opening_note) door_println("%s", opening_note);
    read_event_config("KESP.CFG");
    load_call_files();

    show_greeting();

    // The logon block of news and bulletins (it runs only when
    // event_config.bulletins_enabled is on).
    bulletin_logon_block();

    if (ask_yes_no("Would you care to view any of the extended information screens? ")) {
        clear_screen();
        main_menu();
    }
    say_goodbye();
    plat_exit(0);
}
