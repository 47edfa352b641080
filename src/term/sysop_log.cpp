// Entries appended to the host's sysop log: one line end, then the text.
// The file is opened and closed for each entry so every entry is on disk at
// once; a log that cannot be opened is passed over without a word.  Each
// entry is one write, which the platform makes whole or takes back, so a
// full disk loses an entry but never leaves half of one in the host's log.
// A note for the console goes to the sysop's screen alone.
#include "term/sysop_log.h"

#include <cstdio>
#include <cstring>

#include "board/call_info.h"
#include "platform/platform.h"

void sysop_log(const char* text) {
    // The sysop at the local keyboard leaves no trace.
    if (call_info.is_sysop && !call_info.remote) return;
    int h = platform.file_open(call_info.sysop_log_path, FILE_APPEND_TEXT);
    if (h < 0) return;
    char entry[512];
    std::snprintf(entry, sizeof entry, "\n%s", text);
    platform.file_write(h, entry, std::strlen(entry));
    platform.file_close(h);
}

void sysop_console_note(const char* text) { platform.console_write(text, std::strlen(text)); }
