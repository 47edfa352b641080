// The colour sequences the tests look for, written out by hand rather than
// taken from the door, so that a wrong mapping fails them.  An attribute
// byte holds the foreground in its low three bits (ANSI order: 1 red,
// 2 green, 4 blue), bold in bit 3, the background in bits 4-6 and blink in
// bit 7.  They are literals, so they join with the text around them.
#pragma once

#define SGR_02 "\x1b[0;32;40m"
#define SGR_04 "\x1b[0;34;40m"
#define SGR_06 "\x1b[0;36;40m"
#define SGR_07 "\x1b[0;37;40m"
#define SGR_09 "\x1b[0;1;31;40m"
#define SGR_0A "\x1b[0;1;32;40m"
#define SGR_0B "\x1b[0;1;33;40m"
#define SGR_0D "\x1b[0;1;35;40m"
#define SGR_0E "\x1b[0;1;36;40m"
#define SGR_0F "\x1b[0;1;37;40m"
#define SGR_4F "\x1b[0;1;37;44m"
#define SGR_81 "\x1b[0;5;31;40m"
#define SGR_89 "\x1b[0;1;5;31;40m"

// The same by the names the screens' texts use.
#define SGR_GREEN SGR_02
#define SGR_BLUE SGR_04
#define SGR_WHITE SGR_07
#define SGR_BOLD_RED SGR_09
#define SGR_BOLD_GREEN SGR_0A
#define SGR_BOLD_YELLOW SGR_0B
#define SGR_BOLD_MAGENTA SGR_0D
#define SGR_BOLD_CYAN SGR_0E
#define SGR_BOLD_WHITE SGR_0F
#define SGR_TITLE SGR_4F

// How door_println ends a line with ANSI on and the stock colours (slot 0
// white), and door_newline, which selects slot 0 again after the CR.
#define ANSI_END SGR_07 "\r" SGR_07 "\n"
#define ANSI_NL "\r" SGR_07 "\n"
