// ZLOG.DAT, the host's daily history: one 21-byte record a day, newest
// first, read in file order one record at a time.
#pragma once

#include <cstdint>

#include "board/load_result.h"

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

struct DailyLog {
    int handle;
    bool try_lock;  // false once a wait for the lock has timed out
};

// The path of ZLOG.DAT in the caller's data directory.
const char* daily_log_path();

// Opens ZLOG.DAT: LOAD_MISSING (path as looked for) when it cannot be
// opened, which on a new board is the case until its first day ends.
LoadResult daily_log_open(DailyLog* log);
// The next whole record, or false at the end of the file.
bool daily_log_next(DailyLog* log, DailyLogRecord* out);
void daily_log_close(DailyLog* log);
