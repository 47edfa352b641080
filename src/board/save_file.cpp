// Whole-file saves of the door's own files.  Whoever can write the BBS
// root may plant a link where such a file should be, so the door never
// opens one of them for writing through its name: the new file is its own
// from the start, and the rename replaces whatever stands at the name,
// a link included, never its target.  Several nodes share the files: a
// save holds an exclusive lock on the file it replaces, taken again on a
// file another node renamed in while it waited.
#include "board/save_file.h"

#include "board/file_lock.h"
#include "platform/platform.h"

namespace {

// Writes, flushes and renames the new file; temp is removed when that
// fails.
bool write_new_file(const FileSave& save, int old_h) {
    char temp[512];
    const int new_h = platform.file_create_unique(save.path, temp, sizeof temp);
    if (new_h < 0) return false;
    bool ok = platform.file_take_mode(new_h, old_h) == 0 && save.fill(new_h, old_h, save.context) &&
              platform.file_sync(new_h) == 0;
    // Renamed while still open: until then its lock says it is no killed
    // save's left-over.
    if (ok) ok = platform.file_rename(temp, save.path) == 0;
    platform.file_close(new_h);
    if (!ok) platform.file_remove(temp);
    return ok;
}

}  // namespace

int open_own_locked(const char* path, bool exclusive, int tries, bool* locked) {
    return open_current_locked(path, exclusive, tries, locked, FILE_READ_OWN);
}

bool own_file_replaceable(const char* path) {
    const int kind = platform.file_kind(path);
    return kind == FILE_KIND_NONE || kind == FILE_KIND_LINK;
}

int save_file(const FileSave& save) {
    bool locked = false;
    const int old_h = open_own_locked(save.path, true, save.lock_tries, &locked);
    if (old_h < 0 && !own_file_replaceable(save.path)) return -1;
    // A new file beside it that no save holds is a killed save's; looked
    // for only under the lock, when no other save of ours is making one.
    if (old_h >= 0 && locked) platform.file_remove_unique(save.path);
    if (save.look != nullptr) save.look(old_h, save.context);
    const bool ok = write_new_file(save, old_h);
    if (old_h >= 0) close_locked(old_h, locked);
    return ok ? 0 : -1;
}
