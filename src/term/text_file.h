// Line reads from a text file in the manner the display wants: CR LF reads
// as LF, at most size - 1 bytes per read, a longer line comes in pieces.
// The file is taken a buffer-full at a time, and it ends early once the
// caller is gone: however large the file, a line costs at most the
// caller's buffer, and a pass over it stops soon after a hang-up.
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
// Like fgets: false at the end of the file, and once the call is over
// (call_over).  The line keeps its LF.
bool text_gets(TextFile* f, char* out, int size);
void text_close(TextFile* f);
