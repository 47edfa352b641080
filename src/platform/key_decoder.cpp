// The terminal key-sequence recogniser and the stream decoder built on it
// (see key_decoder.h).
#include "platform/key_decoder.h"

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr unsigned char ESC = 0x1b;

struct SysopKey {
    const char* bytes;
    int scan_code;
};

// xterm and the Linux console agree on F6-F10; Ctrl-F10 is xterm's
// modifier form and rxvt's caret form.
const SysopKey SYSOP_KEYS[] = {
    {"\x1b[17~", 64},     // F6
    {"\x1b[18~", 65},     // F7
    {"\x1b[19~", 66},     // F8
    {"\x1b[20~", 67},     // F9
    {"\x1b[21~", 68},     // F10
    {"\x1b[21;5~", 103},  // Ctrl-F10
    {"\x1b[21^", 103},    // Ctrl-F10
};

bool is_parameter(unsigned char c) { return c >= 0x30 && c <= 0x3f; }
bool is_intermediate(unsigned char c) { return c >= 0x20 && c <= 0x2f; }
bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7e; }

int scan_code_of(const unsigned char* bytes, size_t len) {
    for (const SysopKey& k : SYSOP_KEYS)
        if (std::strlen(k.bytes) == len && std::memcmp(bytes, k.bytes, len) == 0) return k.scan_code;
    return 0;
}

KeySequenceMatch complete(const unsigned char* bytes, size_t len) {
    return KeySequenceMatch{KEY_MATCH_COMPLETE, scan_code_of(bytes, len), len};
}
KeySequenceMatch partial() { return KeySequenceMatch{KEY_MATCH_PARTIAL, 0, 0}; }
KeySequenceMatch broken(size_t before) { return KeySequenceMatch{KEY_MATCH_BROKEN, 0, before}; }

// ESC [ then parameters, intermediates and one final byte.  The Linux
// console's F1-F5 (ESC [ [ A..E) take one byte more; rxvt ends its shifted
// keys in '$', which is an intermediate elsewhere.
KeySequenceMatch match_csi(const unsigned char* b, size_t len) {
    size_t i = 2;
    if (len > i && b[i] == '[') {
        if (len == 3) return partial();
        return is_final(b[3]) ? complete(b, 4) : broken(3);
    }
    while (i < len && is_parameter(b[i])) ++i;
    if (i < len && b[i] == '$') return complete(b, i + 1);
    while (i < len && is_intermediate(b[i])) ++i;
    if (i == len) return partial();
    return is_final(b[i]) ? complete(b, i + 1) : broken(i);
}

// ESC O, optional parameters (old xterm's modified keys), one final byte.
KeySequenceMatch match_ss3(const unsigned char* b, size_t len) {
    size_t i = 2;
    while (i < len && is_parameter(b[i])) ++i;
    if (i == len) return partial();
    return is_final(b[i]) ? complete(b, i + 1) : broken(i);
}

void drop_held(KeyDecoder* d, size_t n) {
    std::memmove(d->held, d->held + n, d->held_len - n);
    d->held_len -= n;
}

// A terminal's report (ESC [ ? ... or ESC [ > ..., the answer to a
// question the host asked) is no key anyone pressed.
bool is_report(const unsigned char* b, size_t len) { return len > 2 && b[1] == '[' && (b[2] == '?' || b[2] == '>'); }

// The sysop's function keys become 0 + scan code; every other key a
// terminal sends as a sequence is one key of no character.
void push_sequence(KeyDecoder* d, KeyQueue* q, const unsigned char* b, const KeySequenceMatch& m) {
    if (d->sysop && m.scan_code != 0) {
        if (key_queue_room(q) < 2) return;
        key_queue_push(q, 0);
        key_queue_push(q, m.scan_code);
    } else if (!is_report(b, m.length)) {
        key_queue_push(q, KEY_SEQUENCE);
    }
}

// Turns as much of the held bytes into keys as can be decided now.
void settle(KeyDecoder* d, KeyQueue* q) {
    while (d->held_len > 0) {
        const KeySequenceMatch m = match_key_sequence(d->held, d->held_len);
        if (m.match == KEY_MATCH_PARTIAL) {
            if (d->held_len < LONGEST_SEQUENCE) return;
            d->held_len = 0;  // no terminal sends this: drop it
        } else if (m.match == KEY_MATCH_COMPLETE) {
            push_sequence(d, q, d->held, m);
            drop_held(d, m.length);
        } else if (m.match == KEY_MATCH_BROKEN) {
            drop_held(d, m.length);  // the stray byte is looked at anew
        } else {
            key_queue_push(q, d->held[0]);
            drop_held(d, 1);
        }
    }
}

}  // namespace

KeySequenceMatch match_key_sequence(const unsigned char* bytes, size_t len) {
    if (len == 0 || bytes[0] != ESC) return KeySequenceMatch{KEY_MATCH_NONE, 0, 0};
    if (len == 1) return partial();
    if (bytes[1] == '[') return match_csi(bytes, len);
    if (bytes[1] == 'O') return match_ss3(bytes, len);
    return KeySequenceMatch{KEY_MATCH_NONE, 0, 0};  // ESC is a key of its own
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

void key_decoder_reset(KeyDecoder* d, bool sysop) {
    d->sysop = sysop;
    d->after_nul = false;
    d->held_len = 0;
}

void key_decoder_feed(KeyDecoder* d, KeyQueue* q, const unsigned char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = bytes[i];
        if (d->after_nul) {
            // The pair goes in whole, so that no other source's key can
            // come between the 0 and its scan code.
            if (key_queue_room(q) >= 2) {
                key_queue_push(q, 0);
                key_queue_push(q, b);
            }
            d->after_nul = false;
            continue;
        }
        if (b == 0) {
            // A caller's 0 (telnet's CR NUL) is dropped; the sysop's starts
            // an extended key, whatever was held before it.
            if (!d->sysop) continue;
            d->held_len = 0;
            d->after_nul = true;
            continue;
        }
        d->held[d->held_len++] = b;  // settle() always leaves room
        settle(d, q);
    }
}

void key_decoder_expire(KeyDecoder* d, KeyQueue* q) {
    if (d->held_len == 1 && d->held[0] == ESC) key_queue_push(q, ESC);
    d->held_len = 0;
}

bool key_decoder_holding(const KeyDecoder* d) { return d->held_len > 0; }
