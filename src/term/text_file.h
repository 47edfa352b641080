// Line reads from a text file in the manner the display wants: CR LF reads
// as LF, at most size - 1 bytes per read, a longer line comes in pieces.
// The file is taken a buffer-full at a time, and it ends early once the
// caller is gone: however large the file, a line costs at most the
// caller's buffer, and a pass over it stops soon after a hang-up.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TEXT_READ_BYTES = 4096;
// Zero bytes after what a read put in the buffer, so that a scan may read
// sixty-four bytes at a time up to its end.
constexpr int TEXT_READ_SLACK = 64;

struct TextFile {
    int handle;
    int pos;
    int len;
    bool eof;
    unsigned long reads;
    char buf[TEXT_READ_BYTES + TEXT_READ_SLACK];
};

// false when the file cannot be opened.
bool text_open(TextFile* f, const char* path);
// Like fgets: false at the end of the file, and once the call is over
// (call_over).  The line keeps its LF.
bool text_gets(TextFile* f, char* out, int size);
void text_close(TextFile* f);
// The open file's modification time in seconds since 1970, or -1 when it
// cannot be read.
int64_t text_file_time(const TextFile* f);
// The buffer as the last read left it, reading on first when all of it
// is taken (len 0 at the end of the file and once the call is over); the
// slack follows its bytes.  `read` tells one read from another.
struct TextBuffer {
    const char* bytes;
    size_t len;
    size_t taken;
    unsigned long read;
};
TextBuffer text_buffer(TextFile* f);
// Takes n bytes of the buffer, as a line read would.
void text_take(TextFile* f, size_t n);
