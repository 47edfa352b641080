// Chat mode: the sysop breaks in with F10.
#pragma once

extern char chat_carry[81];

void chat();
// Reads one chat line into line (256 bytes).
void chat_input_line(char* line);
void reset_chat();
