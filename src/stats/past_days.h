// Past 30 days (menu key P): the host's daily history from ZLOG.DAT.
#pragma once

#include "board/daily_log.h"

void show_past_30_days();
// The menu offers the screen when KESP.CFG switches it on.
bool past_days_offered();
