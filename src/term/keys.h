// Key input: the inactivity timeout, the sysop's function keys and the
// caller's pause and abort keys during long output.
#pragma once

#include "term/chat.h"

// Whether a key is there, looked for without sending what is written;
// also true once the caller's time has run out, which the next get_key
// then ends the call for.
bool key_waiting();
int read_key_raw();
void sysop_key(int scan_code);
// 1..255; 2 after F10 / Ctrl-F10; 0 once the call has ended (also when
// the caller's time runs out during the wait: "Time Expired.").
int get_key();
// The same, ending also on an arrow or function key (KEY_SEQUENCE): the
// wait of a pause, which any key the caller presses ends.
int get_any_key();
void check_abort(int& abort_flag);
// get_key and key_waiting, for chat to read its keys through.
ChatKeys chat_key_source();

void reset_keys();
