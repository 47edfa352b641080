// Opening, counting and reading USER.LST.
#include "board/user_list.h"

#include <cstring>

#include "board/call_info.h"
#include "board/file_lock.h"
#include "platform/platform.h"

namespace {

// Serves fixed 1024-byte records through one handle, which user_list_open opens, tries to lock and
// measures once. Reads by number seek first, while a run carries on from the handle's position, so
// the two can't be mixed during a pass. load_caller_record does open, read and close in one call.
constexpr long RECORD_SIZE = sizeof(UserRecord);

}  // namespace

const char* user_list_path() {
    // Static, so the returned pointer outlives the call; the next call overwrites the text.
    static DataFilePath path;
    path = data_file_path("USER.LST");
    return path.text;
}

LoadResult user_list_open(UserList* list) {
    const char* path = user_list_path();
    *list = UserList{-1, false, 0, false};
    list->handle = platform.file_open(path, FILE_READ);
    if (list->handle < 0) return load_result(LOAD_MISSING, path);
    list->locked = platform.file_lock_shared(list->handle, LOCK_WAIT_MS) == 0;
    const long length = platform.file_length(list->handle);
    // Division drops a cut-off tail: 3572 bytes make 3 records, so 2 users.
    list->records = length > 0 ? length / RECORD_SIZE : 0;
    return load_result(LOAD_OK, path, user_list_users(*list));
}

long user_list_users(const UserList& list) { return list.records > 0 ? list.records - 1 : 0; }

long user_list_read(const UserList& list, uint32_t number, UserRecord* out) {
    return read_user_record(list.handle, number, out);
}

long user_list_read_run(UserList* list, UserRecord* out, long max) {
    if (list->run_ended || max <= 0) return 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
    const size_t room = static_cast<size_t>(max) * RECORD_SIZE;
    size_t got = 0;
    // A read may return less than asked, so it repeats until the room is full or the file ends.
    // With max 4 and 2560 bytes left, the run ends and 2 records count.
    while (got < room) {
        const long r = platform.file_read(list->handle, bytes + got, room - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    // Only a full piece leaves the handle on a record's start, with more to come.
    if (got < room) list->run_ended = true;
    return static_cast<long>(got / RECORD_SIZE);
}

void user_list_close(UserList* list) {
    // The reset below sets handle to -1, so a second close does nothing.
    if (list->handle < 0) return;
    if (list->locked) platform.file_unlock(list->handle);
    platform.file_close(list->handle);
    *list = UserList{-1, false, 0, false};
}

// On success found no longer counts users but holds the bytes read, 1024 for a whole record.
LoadResult load_caller_record() {
    UserList list;
    LoadResult r = user_list_open(&list);
    if (!load_ok(r)) return r;
    // A user number past the end of the file leaves the record all zero.
    r.found = user_list_read(list, call_info.user_number, &caller_record);
    user_list_close(&list);
    caller_record_loaded = true;
    return r;
}

long read_user_record(int handle, uint32_t number, UserRecord* out) {
    std::memset(out->raw, 0, sizeof out->raw);
    long offset = static_cast<long>(number) * RECORD_SIZE;
    if (platform.file_seek(handle, offset) != offset) return -1;
    long got = 0;
    while (got < RECORD_SIZE) {
        long r = platform.file_read(handle, out->raw + got, static_cast<size_t>(RECORD_SIZE - got));
        // A failure after some bytes keeps them, with zeros behind; only a failed first read gives
        // -1.
        if (r < 0 && got == 0) return -1;
        if (r <= 0) break;
        got += r;
    }
    return got;
}
