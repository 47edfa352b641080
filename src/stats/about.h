// The About screen of the main menu (key A).
#pragma once

// The name of the board the door comes from: its callers are not thanked.
constexpr const char* HOME_BOARD_NAME = "Vaskirel Home";

void show_about();
