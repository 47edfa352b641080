// Birthday watch (menu key U): the users whose birthday is tomorrow, today
// and yesterday, in three columns, as the user-list pass found them.
#pragma once

void show_birthday_watch();

// The menu's U entry: the birthday watch switched on in KESP.CFG.
bool birthday_watch_offered();
