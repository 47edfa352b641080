// Your statistics (menu key Y): the caller's own USER.LST record, as read
// at start-up, in 21 rows of two labelled fields.
#pragma once

void show_your_statistics();

// The menu's Y entry: Your statistics switched on in KESP.CFG.
bool your_statistics_offered();
