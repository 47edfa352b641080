// The main menu's N entry: the board's node in each network, the nodes
// with mail pending and whether each may be called now, and each network's
// DEAD.NET size.
#pragma once

// The menu row's condition: network statistics switched on in KESP.CFG and
// the selected network has a node number.
bool network_stats_offered();

void show_network_statistics();
// The table of pending mail and the DEAD.NET lines (the screen's last part).
void show_network_table();
