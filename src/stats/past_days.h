// Past 30 days (menu key P): the host's daily history from ZLOG.DAT.
#pragma once

#include <cstdint>

// One ZLOG.DAT day (21 bytes on disk).
struct DailyLogRecord {
    // "mm/dd/yy" in a 9-byte field, as shown (see host_date_text);
    // shorter than 2 characters is an empty day.
    char date[10];
    uint16_t active_minutes;
    uint16_t calls;
    uint16_t posts;
    uint16_t email;
    uint16_t feedback;
    uint16_t uploads;
};

constexpr int DAILY_LOG_RECORD_SIZE = 21;

// Decodes one 21-byte record.
DailyLogRecord decode_daily_log(const unsigned char* raw);

void show_past_30_days();
// The menu offers the screen when KESP.CFG switches it on.
bool past_days_offered();
