// Birthday watch (menu key U): the users whose birthday is tomorrow, today
// and yesterday, in three columns, as the user-list pass found them.
#pragma once

#include "board/load_result.h"

// LOAD_MISSING, with nothing shown but the pass's first words, when there
// is no tally and USER.LST cannot be opened; the call's control ends the
// call on it.
LoadResult show_birthday_watch();

// The menu's U entry: the birthday watch switched on in KESP.CFG.
bool birthday_watch_offered();
