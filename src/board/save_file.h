// The one way the door replaces a file of its own whole (KESPVIST.DAT,
// KESPBULL.DAT): a new file beside it, flushed to the disk and renamed
// over the name.
#pragma once

// A save of one file.  look and fill see the old file (open for reading
// under an exclusive lock), or -1 when there is none.
struct FileSave {
    const char* path;
    // How often the lock is taken again when another node's save renamed
    // a new file in while this one waited.
    int lock_tries;
    // Looks at the old file before anything is written (may be null).
    void (*look)(int old_h, void* context);
    // Writes the new file's bytes to new_h; false gives the save up.
    bool (*fill)(int new_h, int old_h, void* context);
    void* context;
};

// Opens the door's own file at path to read under a lock, shared or
// exclusive: only the name itself, a regular file with one link (see
// FILE_READ_OWN).  -1 when it does not open; *locked as in
// open_current_locked.
int open_own_locked(const char* path, bool exclusive, int tries, bool* locked);

// Whether a save may put a new file where path's open failed: nothing is
// there, or a link (whose target is never read, written or carried
// over).  A file that is there and does not open, or a directory or a
// FIFO, stays as it is.
bool own_file_replaceable(const char* path);

// Saves the file: the old one is locked, what a killed save left beside
// it cleared, then a new file of its own (created exclusively, never
// through a link) with the old file's mode, or 0644, is filled, flushed
// and renamed over the name, so a save cut short leaves the old file
// whole.  0, or -1 (the old file then stands as it was).
int save_file(const FileSave& save);
