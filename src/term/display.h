// Sysop-written text on the caller's screen: colour codes, word wrap,
// paging, pause and abort.
#pragma once

#include <cstdint>

void write_colored(const char* text, int& abort_flag, bool key_check);
// text is consumed.  Its buffer must hold the text plus two bytes.
void wrap_text(char* text, int& abort_flag);
void show_line(char* text, int& abort_flag);
void show_text_file(const char* path);
void show_file(const char* path);
int show_random_entry(const char* path);
// A counted file as show_random_entry reads it: the count its first line
// gives goes to *counted; returns the entries after it (a line longer than
// an entry's room is more than one), or -1 when it cannot be opened.
long count_entries(const char* path, int32_t* counted);
void delete_chars(char* text, int pos, int count);
