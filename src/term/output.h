// Colour and output: every byte for the caller passes through door_write.
#pragma once

#include <cstddef>
#include <cstdint>

// What was written on the current screen line since the last CR.
extern char line_copy[512];

// The SGR sequence of an ANSI-order attribute into buf (>= 16 bytes);
// empty without ANSI and for 0x00 / 0x80.  Returns buf.
char* color_string(uint8_t attr, char* buf);
// The same for a PC-order attribute (the caller's record).
char* color_string_pc(uint8_t attr, char* buf);
// A colour sequence for a format's "%s", as color_string makes it; the
// text is constant, so it stays valid for the whole call.
const char* color(uint8_t attr);
void set_color(int slot);
// The sequence set_color writes for a slot, into seq (>= 16 bytes), and
// its length; -1 for a slot that has none, for which set_color writes
// nothing.
int slot_color(int slot, char* seq);

void door_write(const char* text);
// Writes len bytes (NUL bytes included) through the same path.
void door_write_bytes(const char* data, size_t len);
// Bytes made whole already, each CR followed by what door_write_bytes
// puts after it (text made in bulk, plain_line.h): written as they are,
// the screen-line copy keeping what follows the last CR.
void door_write_made(const char* data, size_t len);
[[gnu::format(printf, 1, 2)]] void door_printf(const char* fmt, ...);
[[gnu::format(printf, 1, 2)]] void door_println(const char* fmt, ...);
void door_newline();
void clear_screen();
char* center_text(char* text);
// The caller's screen width as word wrap and centring use it: any width
// below 2 (with which word wrap would never end) counts as 80, and a wide
// one is kept as it is (screen_width is chat's bounded rule).
int display_width();
void draw_input_field(int width);

// Plain standard output (messages before the drop file is read, and those
// about KESPLAST.DAT): shown even after the call has ended.
[[gnu::format(printf, 1, 2)]] void plain_printf(const char* fmt, ...);
// The same on standard error: the sysop options' complaints.
[[gnu::format(printf, 1, 2)]] void error_printf(const char* fmt, ...);

void reset_output();
