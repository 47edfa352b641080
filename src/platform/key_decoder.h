// The local keyboard's function keys.  A terminal sends F6-F10 and
// Ctrl-F10 as escape sequences; the door wants them as a PC keyboard gives
// them, the byte 0 and then the scan code.  The recogniser below looks the
// start of a byte run up in a table, and the decoder runs it over a stream,
// holding a possible sequence back until it is complete, broken, or the
// short wait for its rest has run out (a lone ESC is then the key 27).
#pragma once

#include <cstddef>

enum KeyMatch : int {
    KEY_MATCH_NONE = 0,      // the bytes start no known sequence
    KEY_MATCH_PARTIAL = 1,   // they could be the start of one: wait for more
    KEY_MATCH_COMPLETE = 2,  // they start with a whole sequence
};

struct KeySequenceMatch {
    KeyMatch match;
    int scan_code;  // when complete
    size_t length;  // bytes taken by the sequence, when complete
};

KeySequenceMatch match_key_sequence(const unsigned char* bytes, size_t len);

// How long a held-back ESC waits for the rest of its sequence.
constexpr int kEscapeWaitMs = 50;

// Decoded keys waiting to be read: bytes 0..255.
struct KeyQueue {
    int keys[512];
    size_t head;
    size_t count;
};

void key_queue_reset(KeyQueue* q);
bool key_queue_push(KeyQueue* q, int key);
int key_queue_pop(KeyQueue* q);  // -1 when empty
size_t key_queue_room(const KeyQueue* q);

struct KeyDecoder {
    unsigned char held[16];
    size_t held_len;
};

void key_decoder_reset(KeyDecoder* d);
// Feeds raw keyboard bytes; finished keys go to q.  A raw 0 byte is
// dropped, so that only a recognised sequence can make the 0 prefix.
void key_decoder_feed(KeyDecoder* d, KeyQueue* q, const unsigned char* bytes, size_t n);
// The wait for the rest of a held sequence ran out: its bytes are keys.
void key_decoder_expire(KeyDecoder* d, KeyQueue* q);
bool key_decoder_holding(const KeyDecoder* d);
