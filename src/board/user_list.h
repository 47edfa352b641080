// USER.LST as every reader of it opens it: one handle under one shared lock
// for as long as the reader needs it, records by number.  Record 0 is not a
// user; the file's users are the whole records after it.
#pragma once

#include <cstdint>

#include "board/load_result.h"
#include "board/user_record.h"

struct UserList {
    int handle;
    bool locked;
    long records;  // whole records in the file, record 0 included
    bool run_ended;  // user_list_read_run met the end of the file
};

// The path of USER.LST in the caller's data directory.
const char* user_list_path();

// Opens USER.LST and takes the shared lock (after LOCK_WAIT_MS it reads
// anyway).  LOAD_MISSING when it cannot be opened; found holds the users.
LoadResult user_list_open(UserList* list);
// The users a file of that many records holds.
long user_list_users(const UserList& list);
// Record n (zero-filled past the end of the file).  Returns the bytes read,
// or -1.
long user_list_read(const UserList& list, uint32_t number, UserRecord* out);
// The next whole records in file order into out, at most max of them: a
// pass over the whole file in pieces, from record 0 of a freshly opened
// list (record reads by number move the handle).  Returns how many came;
// 0 once the file has ended.  A record cut off at the end is not a
// record, and a read that fails ends the file.
long user_list_read_run(UserList* list, UserRecord* out, long max);
void user_list_close(UserList* list);

// The caller's own record (caller_record), read under the list's lock:
// LOAD_MISSING (path naming USER.LST as looked for) when there is no list;
// a user number past its end leaves the record all zero.
LoadResult load_caller_record();

// Record n of an open USER.LST, for a reader that holds its own handle.
long read_user_record(int handle, uint32_t number, UserRecord* out);
