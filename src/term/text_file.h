// Line reads from a text file in the manner the display wants: CR LF reads
// as LF, at most size - 1 bytes per read, a longer line comes in pieces.
#pragma once

struct TextFile {
    int handle;
    int pos;
    int len;
    bool eof;
    char buf[4096];
};

// false when the file cannot be opened.
bool text_open(TextFile* f, const char* path);
// Like fgets: false at the end of the file.  The line keeps its LF.
bool text_gets(TextFile* f, char* out, int size);
void text_close(TextFile* f);
