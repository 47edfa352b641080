// The main menu's N entry: the board's node in each network, the nodes
// with mail pending and whether each may be called now, and each network's
// DEAD.NET size.
#pragma once

#include "network/net_files.h"

// The menu row's condition: network statistics switched on in KESP.CFG and
// the selected network has a node number.
bool network_stats_offered();

void show_network_statistics();
// The table of pending mail and the DEAD.NET lines (the screen's last part).
void show_network_table();
// After a load of the network files: when it ran out of memory, the
// door's "Not enough memory, needed %ld bytes." between two empty lines,
// and the end of the program with exit code 1.
void end_if_out_of_memory(const LoadResult& r);
