// The Windows operations table: the caller on the host's pipes, a socket
// or a console window, the sysop's console on the host's console and a
// named pipe, the real clock, files and memory.  A PC's serial ports are
// the host's on Windows: the door finds none and does no serial I/O.
#include <cstdlib>

#include "platform/option_scan.h"
#include "platform/win_internal.h"

namespace {

void* win_alloc_zeroed(size_t size) { return std::calloc(1, size ? size : 1); }

uint8_t no_port_in(uint16_t) { return 0; }
void no_port_out(uint16_t, uint8_t) {}
uint16_t no_bios_com_base(int) { return 0; }
void no_interrupts() {}

}  // namespace

PlatformOps native_platform() {
    PlatformOps ops{};
    ops.write = win_write;
    ops.flush = win_flush;
    ops.read_key = win_read_key;
    ops.key_ready = win_key_ready;
    ops.caller_gone = win_caller_gone;
    ops.output_error = win_output_error;
    ops.socket_connect = win_socket_connect;
    ops.next_option = getopt_next_option;
    ops.user_name = win_user_name;
    ops.system_name = "Windows";
    ops.file_owner = win_file_owner;
    ops.set_remote = win_set_remote;
    ops.console_write = win_console_write;
    ops.console_listen = win_console_listen;
    ops.console_time_left = win_console_time_left;
    ops.console_client = win_console_client;
    ops.error_write = win_error_write;
    ops.now = win_now;
    ops.now_ms = win_now_ms;
    ops.local_time = win_local_time;
    ops.monotonic_ms = win_monotonic_ms;
    ops.delay_ms = win_delay_ms;
    ops.random15 = win_random15;
    ops.seed_random = win_seed_random;
    ops.file_open = win_file_open;
    ops.file_read = win_file_read;
    ops.file_write = win_file_write;
    ops.file_seek = win_file_seek;
    ops.file_length = win_file_length;
    ops.file_mtime = win_file_mtime;
    ops.file_close = win_file_close;
    ops.file_lock_shared = win_file_lock_shared;
    ops.file_lock_exclusive = win_file_lock_exclusive;
    ops.file_unlock = win_file_unlock;
    ops.file_is_current = win_file_is_current;
    ops.file_create_unique = win_file_create_unique;
    ops.file_remove_unique = win_file_remove_unique;
    ops.file_sync = win_file_sync;
    ops.file_take_mode = win_file_take_mode;
    ops.file_kind = win_file_kind;
    ops.file_rename = win_file_rename;
    ops.file_remove = win_file_remove;
    ops.file_exists = win_file_exists;
    ops.file_resolve = win_file_resolve;
    ops.file_writable = win_file_writable;
    ops.file_error = win_file_error;
    ops.file_real_path = win_file_real_path;
    ops.command_resolve = win_command_resolve;
    ops.port_in = no_port_in;
    ops.port_out = no_port_out;
    ops.bios_com_base = no_bios_com_base;
    ops.interrupts_off = no_interrupts;
    ops.interrupts_on = no_interrupts;
    ops.alloc_zeroed = win_alloc_zeroed;
    ops.exit_program = win_exit_program;
    return ops;
}

void native_platform_start() { win_term_start(); }
