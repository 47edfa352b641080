// Text-mode reads and writes (see text_modes.h).
#include "platform/text_modes.h"

#include <cstdint>
#include <cstring>

#include "platform/byte_scan.h"

namespace {

// A text read takes this much from the file at a time: a long file shown
// to a fast reader costs a system call per 64 KiB, not per 4 KiB.
constexpr size_t TEXT_BUFFER_BYTES = 64 * 1024;

// Refills the read-ahead, keeping the unread bytes in front.  False at
// the end of the file (or on an error, which reads as the end).
bool refill(TextAhead* t, ReadSome read_some, void* file) {
    if (t->at_end) return false;
    if (t->ahead.size() < TEXT_BUFFER_BYTES) t->ahead.resize(TEXT_BUFFER_BYTES);
    const size_t keep = t->len - t->pos;
    std::memmove(t->ahead.data(), t->ahead.data() + t->pos, keep);
    t->pos = 0;
    t->len = keep;
    const long r = read_some(file, t->ahead.data() + keep, t->ahead.size() - keep);
    if (r <= 0) {
        t->at_end = true;
        return false;
    }
    t->len += static_cast<size_t>(r);
    return true;
}

// The bytes of from before its first CR, at most n of them, copied to out
// (which has room for n): sixty-four at a time, what lands past the CR
// being overwritten by what comes after it.  Nearly every line of a text
// ends in CR LF, so this runs once a line.
size_t copy_to_cr(const unsigned char* from, size_t n, unsigned char* out) {
    const char* text = reinterpret_cast<const char*>(from);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const uint64_t crs = equal_bytes64(text + i, '\r');
        std::memcpy(out + i, from + i, 64);
        if (crs != 0) return i + static_cast<size_t>(__builtin_ctzll(crs));
    }
    const void* cr = std::memchr(from + i, '\r', n - i);
    const size_t run = cr != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - from) : n;
    std::memcpy(out + i, from + i, run - i);
    return run;
}

}  // namespace

// The bytes between CRs go across whole; only a CR looks at its next byte.
long text_read(TextAhead* t, unsigned char* out, size_t n, ReadSome read_some, void* file) {
    size_t got = 0;
    while (got < n) {
        if (t->pos == t->len && !refill(t, read_some, file)) break;
        const unsigned char* from = t->ahead.data() + t->pos;
        const size_t room = n - got;
        const size_t avail = t->len - t->pos < room ? t->len - t->pos : room;
        const size_t run = copy_to_cr(from, avail, out + got);
        got += run;
        t->pos += run;
        if (run == avail) continue;
        // A CR at the end of the read-ahead needs its next byte.
        if (t->pos + 1 == t->len) refill(t, read_some, file);
        if (t->pos + 1 < t->len && t->ahead[t->pos + 1] == '\n') {
            ++t->pos;
            continue;
        }
        out[got++] = '\r';
        ++t->pos;
    }
    return static_cast<long>(got);
}

void text_ahead_reset(TextAhead* t) {
    t->pos = t->len = 0;
    t->at_end = false;
}

std::vector<unsigned char> text_with_crlf(const unsigned char* data, size_t n) {
    std::vector<unsigned char> text;
    text.reserve(n + n / 8 + 1);
    for (size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') text.push_back('\r');
        text.push_back(data[i]);
    }
    return text;
}
