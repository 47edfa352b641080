// The sysop's console of a call on Windows: the host's console window,
// which the door shares with the host (its notes on standard error, its
// keys read in win_term.cpp).  `kesp --console` has no call to attach to
// on Windows yet, and says so.
#include "platform/win_internal.h"

void win_console_listen(int, const char*) {}
void win_console_time_left(int64_t) {}
void win_console_caller_output(const char*, size_t) {}
void win_console_text(const char*, size_t) {}
void win_console_close() {}

int win_console_client(char, long) {
    static const char NO_CALL_TEXT[] =
        "kesp: --console is not available on Windows yet; the sysop's keys F7, F8 and F10 work in the host's "
        "console window.\n";
    win_error_write(NO_CALL_TEXT, sizeof NO_CALL_TEXT - 1);
    return 1;
}
