// Record files of the door's own.  Whoever can write the BBS root may plant
// a link where such a file should be, so the door never opens one of them
// for writing: a save builds a new file of its own (created exclusively,
// never through a link), flushes it and renames it over the name.  Several
// nodes share the files: a read holds a shared lock, a save an exclusive
// one on the file it replaces, and a save that finds another node's file
// renamed in while it waited takes the lock again on that one, so no save
// is lost between nodes.
#include "board/record_file.h"

#include <cstring>

#include "board/call_info.h"
#include "board/file_lock.h"
#include "platform/platform.h"

namespace {

// Another node's save may rename a new file in while this one waits for
// the lock; the lock is then taken again on the new file.  Each retry means
// another node's save is done, so this many in a row are never needed on
// a real board; after them the save goes on with the file it holds.
constexpr int kLockTries = 64;

constexpr size_t kChunk = 4096;

int open_locked(const char* path, bool exclusive, bool* locked) {
    return open_current_locked(path, exclusive, kLockTries, locked);
}

long read_at(int h, long offset, unsigned char* out, size_t n) {
    if (platform.file_seek(h, offset) != offset) return -1;
    size_t got = 0;
    while (got < n) {
        const long r = platform.file_read(h, out + got, n - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<long>(got);
}

bool write_all(int h, const unsigned char* bytes, size_t n) {
    return n == 0 || platform.file_write(h, bytes, n) == static_cast<long>(n);
}

// Copies the old file's bytes [from, to) into the new one.  A caller who
// hangs up ends a long copy: the save is then given up.
bool copy_range(int from_h, int to_h, long from, long to) {
    static unsigned char chunk[kChunk];
    for (long at = from; at < to;) {
        if (call_over()) return false;
        const size_t want = static_cast<size_t>(to - at < static_cast<long>(kChunk) ? to - at : static_cast<long>(kChunk));
        const long got = read_at(from_h, at, chunk, want);
        if (got <= 0 || !write_all(to_h, chunk, static_cast<size_t>(got))) return false;
        at += got;
    }
    return true;
}

bool write_zeros(int h, long count) {
    static const unsigned char zeros[kChunk] = {};
    while (count > 0) {
        const size_t n = count < static_cast<long>(kChunk) ? static_cast<size_t>(count) : kChunk;
        if (!write_all(h, zeros, n)) return false;
        count -= static_cast<long>(n);
    }
    return true;
}

// The new file's bytes: the old file (old_h, old_length bytes; -1 for
// none) with the record put in at offset.
bool fill_new_file(int new_h, int old_h, long old_length, long offset, const unsigned char* bytes, size_t n,
                   long keep_limit) {
    const long kept = keep_limit >= 0 && old_length > keep_limit ? keep_limit : old_length;
    const long head = kept < offset ? kept : offset;
    const long tail_from = offset + static_cast<long>(n);
    return copy_range(old_h, new_h, 0, head) && write_zeros(new_h, offset - head) && write_all(new_h, bytes, n) &&
           copy_range(old_h, new_h, tail_from, kept);
}

}  // namespace

long read_record_file(const char* path, long offset, unsigned char* out, size_t n) {
    bool locked = false;
    const int h = open_locked(path, false, &locked);
    if (h < 0) return -1;
    const long got = read_at(h, offset, out, n);
    close_locked(h, locked);
    return got;
}

int write_record_file(const char* path, long offset, const unsigned char* bytes, size_t n, long keep_limit) {
    if (offset < 0) return -1;
    bool locked = false;
    const int old_h = open_locked(path, true, &locked);
    // There, but not to be read: its bytes cannot be kept, so it stays.
    if (old_h < 0 && platform.file_exists(path)) return -1;
    // A new file beside it that no save holds is a killed save's.
    if (old_h >= 0 && locked) platform.file_remove_unique(path);
    const long old_length = old_h >= 0 ? platform.file_length(old_h) : 0;
    char temp[512];
    int new_h = -1;
    bool ok = old_length >= 0 && (new_h = platform.file_create_unique(path, temp, sizeof temp)) >= 0;
    if (ok) {
        ok = fill_new_file(new_h, old_h, old_length, offset, bytes, n, keep_limit) && platform.file_sync(new_h) == 0;
        // Renamed while still open: until then its lock says it is no
        // killed save's left-over.
        if (ok) ok = platform.file_rename(temp, path) == 0;
        platform.file_close(new_h);
        if (!ok) platform.file_remove(temp);
    }
    if (old_h >= 0) close_locked(old_h, locked);
    return ok ? 0 : -1;
}
