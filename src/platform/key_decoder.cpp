// The local keyboard's function-key recogniser and the stream decoder
// built on it (see key_decoder.h).
#include "platform/key_decoder.h"

#include <cstring>

namespace {

struct KeySequence {
    const char* bytes;
    int scan_code;
};

// xterm and the Linux console agree on F6-F10; Ctrl-F10 is xterm's
// modifier form and rxvt's caret form.
const KeySequence kSequences[] = {
    {"\x1b[17~", 64},     // F6
    {"\x1b[18~", 65},     // F7
    {"\x1b[19~", 66},     // F8
    {"\x1b[20~", 67},     // F9
    {"\x1b[21~", 68},     // F10
    {"\x1b[21;5~", 103},  // Ctrl-F10
    {"\x1b[21^", 103},    // Ctrl-F10
};

void drop_held(KeyDecoder* d, size_t n) {
    std::memmove(d->held, d->held + n, d->held_len - n);
    d->held_len -= n;
}

// Turns as much of the held bytes into keys as can be decided now.
void settle(KeyDecoder* d, KeyQueue* q) {
    while (d->held_len > 0) {
        const KeySequenceMatch m = match_key_sequence(d->held, d->held_len);
        if (m.match == KEY_MATCH_PARTIAL) return;
        if (m.match == KEY_MATCH_COMPLETE) {
            key_queue_push(q, 0);
            key_queue_push(q, m.scan_code);
            drop_held(d, m.length);
        } else {
            key_queue_push(q, d->held[0]);
            drop_held(d, 1);
        }
    }
}

}  // namespace

KeySequenceMatch match_key_sequence(const unsigned char* bytes, size_t len) {
    KeySequenceMatch result{KEY_MATCH_NONE, 0, 0};
    if (len == 0) return result;
    for (const KeySequence& s : kSequences) {
        const size_t slen = std::strlen(s.bytes);
        const size_t n = len < slen ? len : slen;
        if (std::memcmp(bytes, s.bytes, n) != 0) continue;
        if (len >= slen) return KeySequenceMatch{KEY_MATCH_COMPLETE, s.scan_code, slen};
        result.match = KEY_MATCH_PARTIAL;
    }
    return result;
}

void key_queue_reset(KeyQueue* q) {
    q->head = 0;
    q->count = 0;
}

size_t key_queue_room(const KeyQueue* q) { return sizeof q->keys / sizeof q->keys[0] - q->count; }

bool key_queue_push(KeyQueue* q, int key) {
    if (key_queue_room(q) == 0) return false;
    const size_t cap = sizeof q->keys / sizeof q->keys[0];
    q->keys[(q->head + q->count) % cap] = key;
    ++q->count;
    return true;
}

int key_queue_pop(KeyQueue* q) {
    if (q->count == 0) return -1;
    const size_t cap = sizeof q->keys / sizeof q->keys[0];
    const int key = q->keys[q->head];
    q->head = (q->head + 1) % cap;
    --q->count;
    return key;
}

void key_decoder_reset(KeyDecoder* d) { d->held_len = 0; }

void key_decoder_feed(KeyDecoder* d, KeyQueue* q, const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == 0) continue;
        // Nothing longer than the longest sequence is ever held, so there
        // is always room; settle() makes it.
        d->held[d->held_len++] = bytes[i];
        settle(d, q);
    }
}

void key_decoder_expire(KeyDecoder* d, KeyQueue* q) {
    for (size_t i = 0; i < d->held_len; ++i) key_queue_push(q, d->held[i]);
    d->held_len = 0;
}

bool key_decoder_holding(const KeyDecoder* d) { return d->held_len > 0; }
