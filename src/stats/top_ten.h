// Top ten (menu key T): the eight top-ten tables of the user-list pass,
// shown as four pages of two tables side by side, each page closed by a
// pause; the caller may abort between lines.
#pragma once

#include "board/load_result.h"

// LOAD_MISSING, with nothing shown but the pass's first words, when there
// is no tally and USER.LST cannot be opened; the call's control ends the
// call on it.
LoadResult show_top_ten();

// The menu's T entry: top-ten lists switched on in KESP.CFG.
bool top_ten_offered();
