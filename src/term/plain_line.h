// The lines of a sysop's text file that go out as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

// The colour sequences of the eight slots a text's colour codes name, as
// slot_color gives them now (all empty without ANSI), and an empty one
// for a code that names no slot.
struct SlotColours {
    char seq[9][16];
    uint8_t len[9];
};
void take_slot_colours(SlotColours* colours);

// The most text one scan takes, and how far past it the scan and the
// lines may read (they use nothing they read there).
constexpr size_t PLAIN_TEXT_MOST = 4096;
constexpr size_t PLAIN_TEXT_SLACK = 64;

// Where the control bytes of a buffer of text are, in order, the end of
// the text last; `next` is where the next line's are looked for.
struct PlainScan {
    uint16_t at[PLAIN_TEXT_MOST + 72];  // a word's worth of room past the last
    size_t len;
    size_t next;
};
void plain_scan(PlainScan* scan, const char* text, size_t len);

// Room enough for what plain_line_bytes makes of one line.
constexpr size_t PLAIN_LINE_ROOM = 2304;

// The line at text + from, of the scanned text (no line before it
// since the scan that is still to be made), when it is plain: it
// ends in LF within the 254 bytes a line read takes, and holds nothing
// but text, colour codes and control bytes that take a column, no more
// than width - 1 columns of them, and no centring mark.  The bytes the
// caller gets for it from write_row (door_write_bytes's colour after the
// CR included, for door_write_made) go to out (PLAIN_LINE_ROOM bytes),
// *used is the length of the line; returns the count of bytes made.  -1
// for any other line, which takes the general path.
long plain_line_bytes(PlainScan& scan, const char* text, size_t from, int width, const SlotColours& colours,
                      char* out, size_t* used);
