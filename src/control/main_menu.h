// The one-key menu of extra screens.
#pragma once

// One row of the menu: shown in table order when shown() holds.
struct MenuEntry {
    char key;
    const char* format;  // "%s[%sA%s]%sbout KESP": brackets, key, bracket, text
    bool (*shown)();
    void (*action)();
};

extern const MenuEntry menu_entries[];
extern const int menu_entry_count;

void main_menu();
void reset_main_menu();
