// A shared lock on an open file, held for one scope: the host and other
// nodes rewrite the board's files in place while a call runs, so every read
// of one happens under it.  A lock that is not had within LOCK_WAIT_MS is
// given up on and the file is read anyway: a stuck writer must not hold a
// call.
#pragma once

#include "platform/platform.h"

// How long a reader or writer of a shared file waits for another's lock
// before it goes on without one.
constexpr int LOCK_WAIT_MS = 2000;

struct SharedFileLock {
    int handle;
    bool held;

    explicit SharedFileLock(int h) : handle(h), held(platform.file_lock_shared(h, LOCK_WAIT_MS) == 0) {}
    ~SharedFileLock() {
        if (held) platform.file_unlock(handle);
    }
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;
};

// Opens path for reading and locks it, shared or exclusive, on the file its
// name holds now: another node's save may rename a new file in while this
// one waits for the lock, and the lock is then taken again on the new file,
// at most tries times in all.  mode is a reading one of file_open's, or
// FILE_UPDATE_OWN.  -1 when it does not open; *locked says whether the
// lock was had in time.
int open_current_locked(const char* path, bool exclusive, int tries, bool* locked, int mode = FILE_READ);
// Lets the lock go (when it was had) and closes the file.
void close_locked(int h, bool locked);
// Reads n bytes from h where it stands, fewer at the file's end: the
// bytes read, or -1 on a read error.
long read_up_to(int h, unsigned char* out, size_t n);
