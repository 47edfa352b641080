// The sysop's bulletin maintenance: add, delete, insert, list and modify
// the entries of the bulletin table, each change saved to KESPBULL.DAT.
#pragma once

// The maintenance menu (the main menu's B entry).
void bulletin_maintenance();
// The seven-field edit screen of slot index 0..39, or 99 for the first
// unused slot.
void edit_bulletin(int slot);
void delete_bulletin();
void insert_bulletin();
void modify_bulletin();
void list_bulletin_slots();

// The menu's B entry: a sysop caller with bulletins enabled.
bool bulletin_maintenance_offered();
