// Chat mode: the sysop breaks in with F10.
#pragma once

// The partial word taken from the end of a full chat line, shown again at
// the start of the next one (kept between chats, emptied at start-up).
extern char chat_carry[81];

// Runs chat to its end: F10 again, "/quitchat" with no key for 4 seconds,
// or the end of the call.  Gives the caller back the time it took.
void chat();
// Reads one chat line into line (256 bytes), carrying its last word on
// when the line fills up or chat ends before Enter.
void chat_input_line(char* line);
void reset_chat();
