// Reading ZLOG.DAT.  The host rewrites the file at midnight, so each
// record is read under the shared lock; after one timed-out wait the rest
// is read without asking again.
#include "board/daily_log.h"


#include "board/bytes.h"
#include "board/call_info.h"
#include "board/file_lock.h"
#include "board/host_text.h"
#include "platform/platform.h"

// The six counts are little-endian 16-bit values packed after the 9-byte date, at offsets 9 to 19;
// the last ends at byte 21, the record size.
DailyLogRecord decode_daily_log(const unsigned char* raw) {
    DailyLogRecord d{};
    host_date_text(raw, d.date);
    d.active_minutes = get_le16(raw + 9);
    d.calls = get_le16(raw + 11);
    d.posts = get_le16(raw + 13);
    d.email = get_le16(raw + 15);
    d.feedback = get_le16(raw + 17);
    d.uploads = get_le16(raw + 19);
    return d;
}

// The text lives in a static buffer that the next call overwrites.
const char* daily_log_path() {
    static DataFilePath path;
    path = data_file_path("ZLOG.DAT");
    return path.text;
}

LoadResult daily_log_open(DailyLog* log) {
    const char* path = daily_log_path();
    *log = DailyLog{platform.file_open(path, FILE_READ), true};
    return load_result(log->handle < 0 ? LOAD_MISSING : LOAD_OK, path);
}

bool daily_log_next(DailyLog* log, DailyLogRecord* out) {
    if (log->handle < 0) return false;
    bool locked = false;
    // One failed wait clears try_lock, so a stuck writer costs the whole listing a single
    // LOCK_WAIT_MS, not one per record.
    if (log->try_lock) {
        locked = platform.file_lock_shared(log->handle, LOCK_WAIT_MS) == 0;
        if (!locked) log->try_lock = false;
    }
    unsigned char raw[DAILY_LOG_RECORD_SIZE];
    long got = 0;
    // A read may give fewer bytes than asked for, so it repeats until the record is full.
    while (got < DAILY_LOG_RECORD_SIZE) {
        long r = platform.file_read(log->handle, raw + got, static_cast<size_t>(DAILY_LOG_RECORD_SIZE - got));
        if (r <= 0) break;
        got += r;
    }
    if (locked) platform.file_unlock(log->handle);
    // A partial record at the end and a read error both end the listing, with *out untouched.
    if (got != DAILY_LOG_RECORD_SIZE) return false;
    *out = decode_daily_log(raw);
    return true;
}

void daily_log_close(DailyLog* log) {
    if (log->handle >= 0) platform.file_close(log->handle);
    // With the handle at -1, a second close does nothing.
    log->handle = -1;
}
