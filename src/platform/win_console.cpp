// The sysop's console of a call on Windows.  `kesp --console` attaches
// over a named pipe on Linux's model; until it does, the sysop's console
// is the host's console window, on standard error, and the option says
// that it has nothing to attach to.
#include "platform/win_internal.h"

void win_console_listen(int, const char*) {}
void win_console_time_left(int64_t) {}
void win_console_caller_output(const char*, size_t) {}
void win_console_text(const char*, size_t) {}
void win_console_close() {}

int win_console_client(char, long) {
    static const char NO_CALL_TEXT[] = "kesp: no call in progress on this machine\n";
    win_error_write(NO_CALL_TEXT, sizeof NO_CALL_TEXT - 1);
    return 1;
}
