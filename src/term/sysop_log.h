// What the door tells the sysop alone: entries appended to the host's
// sysop log, and notes on the local console.
#pragma once

void sysop_log(const char* text);
// Text for the local console only, written as given; the caller never sees it.
void sysop_console_note(const char* text);
