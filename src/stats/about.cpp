// The About screen: what the door is, and on every board but its home the
// thanks and where to leave comments.  Reads no file, takes no key.
#include "stats/about.h"

#include <cstring>

#include "board/call_info.h"
#include "term/output.h"

namespace {

constexpr uint8_t kGreen = 0x02;
constexpr uint8_t kBrightGreen = 0x0A;
constexpr uint8_t kBrightCyan = 0x0E;
constexpr uint8_t kBrightWhite = 0x0F;

void show_contact_block() {
    door_println("%sThank you for using %s%s%s.", color(kGreen), color(kBrightGreen), "KESP", color(kGreen));
    door_println("%sFeel free to leave comments on the ", color(kGreen));
    door_println("%shome board for %sKESP%s:", color(kGreen), color(kBrightGreen), color(kGreen));
    door_println("      %s%s", color(kBrightCyan), HOME_BOARD_NAME);
    door_println("      %sPhone   : (555) 555-0142", color(kBrightWhite));
    door_println("      %sWWIVnet : @4711", color(kBrightWhite));
    door_println("      %sFidoNet : 1:999/4711", color(kBrightWhite));
    door_newline();
}

}  // namespace

void show_about() {
    clear_screen();
    door_newline();
    door_newline();
    door_println("%sVaskirel (KESP) is a logon event for WWIV bulletin", color(kGreen));
    door_println("%ssystems.  Written by the kesp developers.", color(kGreen));
    door_newline();
    if (std::strcmp(call_info.bbs_name, HOME_BOARD_NAME) == 0) return;
    show_contact_block();
}
