// Small record files of the door's own (KESPLAST.DAT, KESPVIST.DAT): a
// record read under a shared lock, and a record stored in place or in a
// whole new file, never through a link.
#pragma once

#include <cstddef>

// Reads up to n bytes at offset into out; bytes past the file's end are
// left as out held them.  Only the name itself opens, a regular file with
// one link: a link there reads as no file.  Returns the bytes read, or -1
// when the file does not open (or cannot be read).
long read_record_file(const char* path, long offset, unsigned char* out, size_t n);

// Puts n bytes at offset through a whole new file (see save_file): the old
// bytes before offset, zeros where the old file was shorter, the record,
// then the old bytes after it up to keep_limit.  A link at path is
// replaced, and nothing of its target is carried over.  0, or -1.
int write_record_file(const char* path, long offset, const unsigned char* bytes, size_t n, long keep_limit);

// Puts n bytes at offset of the file itself, under an exclusive lock,
// leaving every other byte where it lies and copying none.  Where there
// is no file, or a link, a new file holding zeros and the record is saved
// in its place.  0, or -1.
int write_record_in_place(const char* path, long offset, const unsigned char* bytes, size_t n);
