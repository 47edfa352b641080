// Line reads from a text file, one buffer-full from the platform at a time,
// with the behaviour of a C line read: a line keeps its LF, a line longer
// than the caller's buffer comes in pieces.
#include "term/text_file.h"

#include <cstring>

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
    long n = platform.file_read(f->handle, f->buf, TEXT_READ_BYTES);
    if (n <= 0) {
        f->eof = true;
        f->pos = f->len = 0;
        return false;
    }
    f->pos = 0;
    f->len = static_cast<int>(n);
    ++f->reads;
    std::memset(f->buf + n, 0, TEXT_READ_SLACK);
    return true;
}

}  // namespace

bool text_open(TextFile* f, const char* path) {
    f->pos = f->len = 0;
    f->reads = 0;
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
    size_t n = 0;
    const size_t most = static_cast<size_t>(size - 1);
    while (n < most && fill(f)) {
        const char* from = f->buf + f->pos;
        const size_t left = static_cast<size_t>(f->len - f->pos);
        const size_t avail = left < most - n ? left : most - n;
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', avail));
        const size_t take = lf != nullptr ? static_cast<size_t>(lf - from) + 1 : avail;
        std::memcpy(out + n, from, take);
        n += take;
        f->pos += static_cast<int>(take);
        if (lf != nullptr) break;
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

int64_t text_file_time(const TextFile* f) { return f->handle >= 0 ? platform.file_mtime(f->handle) : -1; }

TextBuffer text_buffer(TextFile* f) {
    fill(f);
    return TextBuffer{f->buf, static_cast<size_t>(f->len), static_cast<size_t>(f->pos), f->reads};
}

void text_take(TextFile* f, size_t n) {
    const size_t left = static_cast<size_t>(f->len - f->pos);
    f->pos += static_cast<int>(n < left ? n : left);
}
