// What the one wait of every system keeps alike: the list of its sources
// in the order they were added, the earliest of two deadlines, the sleep
// left until one, and a key source's decoder with its wait for the rest
// of an escape sequence.  Each system's wait (posix_wait.cpp,
// win_wait.cpp) holds its own kind of source in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/key_decoder.h"

template <class Source, size_t N>
struct WaitList {
    Source* at[N];
    size_t count = 0;

    bool has(const Source* s) const {
        for (size_t i = 0; i < count; ++i)
            if (at[i] == s) return true;
        return false;
    }
    // A source already there, or one past the room, is not added.
    void add(Source* s) {
        if (!has(s) && count < N) at[count++] = s;
    }
    void remove(Source* s) {
        for (size_t i = 0; i < count; ++i) {
            if (at[i] != s) continue;
            for (size_t j = i + 1; j < count; ++j) at[j - 1] = at[j];
            --count;
            return;
        }
    }
};

// Deadlines and moments in monotonic ms; -1 is none.
inline int64_t earliest_deadline(int64_t a, int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// The sleep until wake_at, at most longest; -1 when there is no deadline.
inline int64_t sleep_until_ms(int64_t wake_at, int64_t now, int64_t longest) {
    if (wake_at < 0) return -1;
    const int64_t left = wake_at - now;
    return left <= 0 ? 0 : left > longest ? longest : left;
}

// A key source of either system: `wait` (its source, whose deadline is
// the held sequence's), `decoder` and `escape_until`.
template <class KeySrc>
void key_source_take(KeySrc* s, KeyQueue* keys, const unsigned char* bytes, size_t n, int64_t now) {
    key_decoder_feed(&s->decoder, keys, bytes, n);
    s->escape_until = key_decoder_holding(&s->decoder) ? now + ESCAPE_WAIT_MS : -1;
    s->wait.deadline = s->escape_until;
}

// The wait for a held sequence's rest has run out: it goes as it stands.
template <class KeySrc>
void key_source_expire(KeySrc* s, KeyQueue* keys, int64_t now) {
    if (s->escape_until < 0 || now < s->escape_until) return;
    key_decoder_expire(&s->decoder, keys);
    s->escape_until = -1;
    s->wait.deadline = -1;
}
