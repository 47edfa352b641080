// Terminal key sequences.  Terminals send cursor, editing and function
// keys as escape sequences (CSI: ESC [ parameters final; SS3: ESC O x); the
// door wants none of them as letters.  The recogniser below answers for the
// start of a byte run whether it is a whole sequence, could still become
// one, or is broken; the decoder runs it over a stream, holding a possible
// sequence back until it is decided or the short wait for its rest has run
// out (a lone ESC is then the key 27).
//
// Every recognised sequence becomes the one key KEY_SEQUENCE (platform.h),
// which stands for no character: a pause ends on it, a prompt waiting for
// letters drops it.  A terminal's report (ESC [ ? ...) is dropped whole.
// On the sysop's own keyboard F6-F10 and Ctrl-F10 arrive as a PC keyboard
// gives them, the byte 0 and then the scan code, and a raw 0 there passes
// with the byte after it.  From a caller no byte pair can make that prefix.
#pragma once

#include <cstddef>

enum KeyMatch : int {
    KEY_MATCH_NONE = 0,      // the bytes start no sequence
    KEY_MATCH_PARTIAL = 1,   // they could be the start of one: wait for more
    KEY_MATCH_COMPLETE = 2,  // they start with a whole sequence
    KEY_MATCH_BROKEN = 3,    // a sequence begun, then a byte that cannot belong
};

struct KeySequenceMatch {
    KeyMatch match;
    int scan_code;  // when complete: the sysop key's scan code, or 0
    size_t length;  // when complete: the bytes it takes; when broken: the bytes before the stray one
};

KeySequenceMatch match_key_sequence(const unsigned char* bytes, size_t len);

// How long a held-back ESC waits for the rest of its sequence.
constexpr int ESCAPE_WAIT_MS = 50;

// Decoded keys waiting to be read: bytes 0..255 and KEY_SEQUENCE.
struct KeyQueue {
    int keys[512];
    size_t head;
    size_t count;
};

void key_queue_reset(KeyQueue* q);
bool key_queue_push(KeyQueue* q, int key);
int key_queue_pop(KeyQueue* q);  // -1 when empty
size_t key_queue_room(const KeyQueue* q);

// A sequence longer than this is no key a terminal sends: it is dropped.
constexpr size_t LONGEST_SEQUENCE = 16;

struct KeyDecoder {
    bool sysop;      // the sysop's keyboard: function keys become 0 + scan code
    bool after_nul;  // sysop: a raw 0 came, the next byte is its scan code
    unsigned char held[LONGEST_SEQUENCE];
    size_t held_len;
};

// A decoder for a caller's bytes (sysop false) or the sysop's keyboard.
void key_decoder_reset(KeyDecoder* d, bool sysop = false);
// Feeds raw bytes; finished keys go to q.
void key_decoder_feed(KeyDecoder* d, KeyQueue* q, const unsigned char* bytes, size_t n);
// The wait for the rest of a held sequence ran out: a lone ESC is the key
// 27; a sequence cut short is dropped.
void key_decoder_expire(KeyDecoder* d, KeyQueue* q);
bool key_decoder_holding(const KeyDecoder* d);
