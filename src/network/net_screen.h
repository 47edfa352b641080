// The main menu's N entry: the board's node in each network, the nodes
// with mail pending and whether each may be called now, and each network's
// DEAD.NET size.
#pragma once

#include "board/load_result.h"

// The menu row's condition: network statistics switched on in KESP.CFG and
// the selected network has a node number.
bool network_stats_offered();

// The screen stops where a table's memory could not be had and returns
// that (LOAD_NO_MEMORY, with the bytes asked for) for the caller to say;
// else LOAD_OK.
LoadResult show_network_statistics();
