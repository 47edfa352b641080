// Record files of the door's own.  Reads and in-place writes open only the
// name itself; a whole save goes through save_file.  Several nodes share
// the files: a read holds a shared lock, a write an exclusive one, taken
// again when another node's save renamed a new file in while it waited,
// so no save is lost between nodes.
#include "board/record_file.h"

#include "board/call_info.h"
#include "board/file_lock.h"
#include "board/save_file.h"
#include "platform/platform.h"

namespace {

// Each retry means another node's save is done, so this many in a row are
// never needed on a real board; after them the save goes on with the file
// it holds.
constexpr int LOCK_TRIES = 64;

constexpr size_t CHUNK = 4096;

long read_at(int h, long offset, unsigned char* out, size_t n) {
    if (platform.file_seek(h, offset) != offset) return -1;
    return read_up_to(h, out, n);
}

bool write_all(int h, const unsigned char* bytes, size_t n) {
    return n == 0 || platform.file_write(h, bytes, n) == static_cast<long>(n);
}

// Copies the old file's bytes [from, to) into the new one.  A caller who
// hangs up ends a long copy: the save is then given up.
bool copy_range(int from_h, int to_h, long from, long to) {
    static unsigned char chunk[CHUNK];
    for (long at = from; at < to;) {
        if (call_over()) return false;
        const size_t want = static_cast<size_t>(to - at < static_cast<long>(CHUNK) ? to - at : static_cast<long>(CHUNK));
        const long got = read_at(from_h, at, chunk, want);
        if (got <= 0 || !write_all(to_h, chunk, static_cast<size_t>(got))) return false;
        at += got;
    }
    return true;
}

bool write_zeros(int h, long count) {
    static const unsigned char zeros[CHUNK] = {};
    while (count > 0) {
        const size_t n = count < static_cast<long>(CHUNK) ? static_cast<size_t>(count) : CHUNK;
        if (!write_all(h, zeros, n)) return false;
        count -= static_cast<long>(n);
    }
    return true;
}

struct RecordSave {
    long offset;
    const unsigned char* bytes;
    size_t n;
    long keep_limit;  // negative: no old bytes at all
};

// The new file's bytes: the old file (old_h; -1 for none) with the record
// put in at offset.
bool fill_record(int new_h, int old_h, void* context) {
    const RecordSave& r = *static_cast<const RecordSave*>(context);
    const long old_length = old_h >= 0 && r.keep_limit > 0 ? platform.file_length(old_h) : 0;
    if (old_length < 0) return false;
    const long kept = r.keep_limit < 0 ? 0 : old_length > r.keep_limit ? r.keep_limit : old_length;
    const long head = kept < r.offset ? kept : r.offset;
    const long tail_from = r.offset + static_cast<long>(r.n);
    return copy_range(old_h, new_h, 0, head) && write_zeros(new_h, r.offset - head) &&
           write_all(new_h, r.bytes, r.n) && copy_range(old_h, new_h, tail_from, kept);
}

int save_record(const char* path, const RecordSave& record) {
    RecordSave r = record;
    return save_file(FileSave{path, LOCK_TRIES, nullptr, fill_record, &r});
}

}  // namespace

long read_record_file(const char* path, long offset, unsigned char* out, size_t n) {
    bool locked = false;
    const int h = open_own_locked(path, false, LOCK_TRIES, &locked);
    if (h < 0) return -1;
    const long got = read_at(h, offset, out, n);
    close_locked(h, locked);
    return got;
}

int write_record_file(const char* path, long offset, const unsigned char* bytes, size_t n, long keep_limit) {
    if (offset < 0 || keep_limit < 0) return -1;
    return save_record(path, RecordSave{offset, bytes, n, keep_limit});
}

int write_record_in_place(const char* path, long offset, const unsigned char* bytes, size_t n) {
    if (offset < 0) return -1;
    bool locked = false;
    const int h = open_current_locked(path, true, LOCK_TRIES, &locked, FILE_UPDATE_OWN);
    if (h < 0) return own_file_replaceable(path) ? save_record(path, RecordSave{offset, bytes, n, -1}) : -1;
    const bool ok = platform.file_seek(h, offset) == offset && write_all(h, bytes, n);
    close_locked(h, locked);
    return ok ? 0 : -1;
}
