// Line reads from a text file, one buffer-full from the platform at a time,
// with the behaviour of a C line read: a line keeps its LF, a line longer
// than the caller's buffer comes in pieces.
#include "term/text_file.h"

#include "board/call_info.h"
#include "platform/platform.h"

namespace {

// Refills the buffer when it is used up; false at the end of the file.
// Each refill asks whether the caller is still there: nothing else may
// look while a pass goes over lines it does not show.
bool fill(TextFile* f) {
    if (f->pos < f->len) return true;
    if (f->eof) return false;
    if (call_over()) {
        f->eof = true;
        f->pos = f->len = 0;
        return false;
    }
    long n = platform.file_read(f->handle, f->buf, sizeof f->buf);
    if (n <= 0) {
        f->eof = true;
        f->pos = f->len = 0;
        return false;
    }
    f->pos = 0;
    f->len = static_cast<int>(n);
    return true;
}

}  // namespace

bool text_open(TextFile* f, const char* path) {
    f->pos = f->len = 0;
    f->eof = false;
    f->handle = platform.file_open(path, FILE_READ_TEXT);
    if (f->handle < 0) {
        f->eof = true;
        return false;
    }
    return true;
}

bool text_gets(TextFile* f, char* out, int size) {
    if (size <= 0) return false;
    int n = 0;
    while (n < size - 1 && fill(f)) {
        char c = f->buf[f->pos++];
        out[n++] = c;
        if (c == '\n') break;
    }
    out[n] = '\0';
    return n > 0;
}

void text_close(TextFile* f) {
    if (f->handle >= 0) platform.file_close(f->handle);
    f->handle = -1;
    f->eof = true;
    f->pos = f->len = 0;
}
