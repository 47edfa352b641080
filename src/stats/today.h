// Today's statistics (menu key S): the host's version and registration,
// today's activity, the user totals and the host's scheduled hours.
#pragma once

#include "board/load_result.h"

// LOAD_MISSING, with nothing shown but the pass's first words, when there
// is no tally and USER.LST cannot be opened; the call's control ends the
// call on it.
LoadResult show_todays_statistics();
// The menu offers the screen when KESP.CFG switches it on.
bool todays_statistics_offered();
