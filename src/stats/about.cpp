// The About screen: what the door is, and on every board but its home the
// thanks and where to leave comments.  Reads no file, takes no key.
#include "stats/about.h"

#include <cstring>

#include "board/call_info.h"
#include "term/output.h"

namespace {

constexpr uint8_t GREEN = 0x02;
constexpr uint8_t BRIGHT_GREEN = 0x0A;
constexpr uint8_t BRIGHT_CYAN = 0x0E;
constexpr uint8_t BRIGHT_WHITE = 0x0F;

void show_contact_block() {
    door_println("%sThank you for using %s%s%s.", color(GREEN), color(BRIGHT_GREEN), "KESP", color(GREEN));
    door_println("%sFeel free to leave comments on the ", color(GREEN));
    door_println("%shome board for %sKESP%s:", color(GREEN), color(BRIGHT_GREEN), color(GREEN));
    door_println("      %s%s", color(BRIGHT_CYAN), HOME_BOARD_NAME);
    door_println("      %sPhone   : (555) 555-0142", color(BRIGHT_WHITE));
    door_println("      %sWWIVnet : @4711", color(BRIGHT_WHITE));
    door_println("      %sFidoNet : 1:999/4711", color(BRIGHT_WHITE));
    door_newline();
}

}  // namespace

void show_about() {
    clear_screen();
    door_newline();
    door_newline();
    door_println("%sVaskirel (KESP) is a logon event for WWIV bulletin", color(GREEN));
    door_println("%ssystems.  Written by the kesp developers.", color(GREEN));
    door_newline();
    if (std::strcmp(call_info.bbs_name, HOME_BOARD_NAME) == 0) return;
    show_contact_block();
}
