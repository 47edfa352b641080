// The question forms every screen uses; all end quietly once the call ends.
#pragma once

char get_one_of(const char* keys);
bool yes_no();
bool no_yes();
void prompt_text(const char* text);
bool ask_yes_no(const char* text);
int confirm_abort(int& abort_flag);
int continue_or_quit(int& quit_flag);
void pause_prompt();
// buf has room for max_len + 1 bytes.
char* input_line(char* buf, int max_len, bool upper, bool line_end);
