// The door's initialisation: the drop file, the caller's serial port and
// the start values of the flags and buffers every call begins with.
#include "board/call_info.h"
#include "board/user_record.h"
#include "control/init_door.h"
#include "platform/platform.h"
#include "serial/uart.h"
#include "term/chat.h"
#include "term/output.h"

namespace {

// The parity letter of com_params as the UART wants it, or -1 when the
// letter is none the port knows (the port is then left alone).
int parity_code(char letter) {
    switch (letter) {
        case 'N': return 0;
        case 'E': return 1;
        case 'O': return 2;
        default: return -1;
    }
}

void open_caller_port() {
    const char* p = call_info.com_params;
    if (p[0] == '\0') return;
    int parity = parity_code(p[1]);
    if (parity < 0) return;
    // A set-up that fails leaves the call as it is; the hang-up copes.
    uart_open(call_info.com_port, call_info.com_speed, parity, p[0] - '0', p[2] - '0');
}

}  // namespace

int init_door(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "";
    if (read_drop_file(path) < 0) {
        plain_printf("Can't open %s\r\n", path);
        return 1;
    }
    // The call goes on without a path that was too long to keep whole.
    for (int i = 0; i < refused_drop_lines.count; ++i) {
        const int line = refused_drop_lines.line[i];
        plain_printf("%s line %d: %s is longer than a path may be; not used.\r\n", path, line,
                     drop_line_label(line));
    }
    start_call();
    return 0;
}

void start_call() {
    platform.set_remote(call_info.remote);
    // A remote call has no sysop at the keyboard: the sysop may attach one.
    if (call_info.remote) platform.console_listen(call_info.user_number, call_info.handle);
    call_ended = false;
    if (call_info.remote) open_caller_port();

    call_ended = false;
    chat_active = false;
    caller_record_loaded = false;
    line_copy[0] = '\0';
    chat_carry[0] = '\0';
}
