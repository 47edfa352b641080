// Today's statistics (menu key S): the host's version and registration,
// today's activity, the user totals and the host's scheduled hours.
#pragma once

void show_todays_statistics();
// The menu offers the screen when KESP.CFG switches it on.
bool todays_statistics_offered();
