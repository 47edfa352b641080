// Opening a file that other nodes replace by renaming, under its lock.
#include "board/file_lock.h"

int open_current_locked(const char* path, bool exclusive, int tries, bool* locked, int mode) {
    for (int tried = 1;; ++tried) {
        const int h = platform.file_open(path, mode);
        if (h < 0) return -1;
        const int r = exclusive ? platform.file_lock_exclusive(h, LOCK_WAIT_MS) : platform.file_lock_shared(h, LOCK_WAIT_MS);
        *locked = r == 0;
        // Without the lock, or on the last try, the handle is returned unchecked, so it may be a
        // file already replaced; with tries at 1 the name is never compared.
        if (!*locked || tried >= tries || platform.file_is_current(h, path)) return h;
        platform.file_unlock(h);
        platform.file_close(h);
    }
}

void close_locked(int h, bool locked) {
    if (locked) platform.file_unlock(h);
    platform.file_close(h);
}

long read_up_to(int h, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const long r = platform.file_read(h, out + got, n - got);
        // An error discards the count even when earlier passes read bytes; only end of file gives
        // a short count.
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}
