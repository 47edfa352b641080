// Small record files of the door's own (KESPLAST.DAT, KESPVIST.DAT): a
// record read under a shared lock, and a record replaced the one way the
// door writes its files, never in place.
#pragma once

#include <cstddef>

// No limit on the bytes of the old file a save keeps.
constexpr long KEEP_WHOLE_FILE = -1;

// Reads up to n bytes at offset into out; bytes past the file's end are
// left as out held them.  Returns the bytes read, or -1 when the file does
// not open (or cannot be read).
long read_record_file(const char* path, long offset, unsigned char* out, size_t n);

// Puts n bytes at offset: a whole new file is written beside the old one
// (the old bytes before offset, zeros where the old file was shorter, the
// record, then the old bytes after it up to keep_limit), flushed to the
// disk and renamed over the old one under an exclusive lock on it.  A link
// planted at path is thereby replaced, never written through, and a save
// cut short leaves the old file whole.  A file that is there but does not
// open is never replaced.  0, or -1.
int write_record_file(const char* path, long offset, const unsigned char* bytes, size_t n, long keep_limit);
