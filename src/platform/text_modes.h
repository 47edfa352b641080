// The text mode of the DOS C library, for every system's files: a text
// read gives CR LF as LF (a lone CR stays), a text write gives LF as
// CR LF.  The system's read is a function the caller hands in.
#pragma once

#include <cstddef>
#include <vector>

// Read-ahead of a text-mode read: raw bytes [pos, len) not yet given.
struct TextAhead {
    std::vector<unsigned char> ahead;
    size_t pos = 0;
    size_t len = 0;
    bool at_end = false;
};

// Reads up to n bytes of the file; > 0 bytes read, 0 at its end, < 0 on
// an error (which reads as the end).
using ReadSome = long (*)(void* file, unsigned char* buf, size_t n);

// Up to n bytes of text, CR LF turned into LF.
long text_read(TextAhead* t, unsigned char* out, size_t n, ReadSome read_some, void* file);
// Forgets what was read ahead (after a seek).
void text_ahead_reset(TextAhead* t);
// The bytes of a text write: each LF as CR LF.
std::vector<unsigned char> text_with_crlf(const unsigned char* data, size_t n);
