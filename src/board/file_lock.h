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
