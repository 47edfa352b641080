// The POSIX operations table: the caller on standard input and output,
// the sysop's console on standard error, the real clock, files and memory.
#include "platform/option_scan.h"
#include "platform/posix_internal.h"

#include <cstdlib>

namespace {

// A size of 0 is asked for as 1 byte, since calloc may answer null for 0 and that would look like
// a failed allocation.
void* posix_alloc_zeroed(size_t size) { return std::calloc(1, size ? size : 1); }

}  // namespace

// Fills the table afresh on each call and hands it back by value; raw modes and signal handlers
// wait for posix_platform_start().
PlatformOps posix_platform() {
    PlatformOps ops{};
    ops.write = posix_write;
    ops.flush = posix_flush;
    ops.output_error = posix_output_error;
    ops.read_key = posix_read_key;
    // Also true once the caller is gone, so that a loop polling it goes on to read_key and gets
    // KEY_GONE there.
    ops.key_ready = posix_key_ready;
    ops.caller_gone = posix_caller_gone;
    ops.set_remote = posix_set_remote;
    ops.socket_connect = posix_socket_connect;
    ops.console_write = posix_console_write;
    ops.console_listen = posix_console_listen;
    ops.console_time_left = posix_console_time_left;
    ops.console_client = posix_console_client;
    ops.error_write = posix_error_write;
    ops.now = posix_now;
    ops.now_ms = posix_now_ms;
    ops.local_time = posix_local_time;
    ops.monotonic_ms = posix_monotonic_ms;
    ops.delay_ms = posix_delay_ms;
    ops.random15 = posix_random15;
    ops.seed_random = posix_seed_random;
    ops.file_open = posix_file_open;
    ops.file_read = posix_file_read;
    ops.file_write = posix_file_write;
    ops.file_seek = posix_file_seek;
    ops.file_length = posix_file_length;
    ops.file_mtime = posix_file_mtime;
    ops.file_close = posix_file_close;
    ops.file_lock_shared = posix_file_lock_shared;
    ops.file_lock_exclusive = posix_file_lock_exclusive;
    ops.file_unlock = posix_file_unlock;
    ops.file_is_current = posix_file_is_current;
    ops.file_create_unique = posix_file_create_unique;
    ops.file_remove_unique = posix_file_remove_unique;
    ops.file_sync = posix_file_sync;
    ops.file_take_mode = posix_file_take_mode;
    ops.file_kind = posix_file_kind;
    ops.file_rename = posix_file_rename;
    ops.file_remove = posix_file_remove;
    ops.file_exists = posix_file_exists;
    ops.file_resolve = posix_file_resolve;
    ops.file_writable = posix_file_writable;
    // Words the current errno into one static buffer: ask before another call changes errno, and
    // use the text before asking again.
    ops.file_error = posix_file_error;
    ops.file_real_path = posix_file_real_path;
    ops.command_resolve = posix_command_resolve;
    ops.next_option = getopt_next_option;
    ops.user_name = posix_user_name;
    ops.file_owner = posix_file_owner;
    ops.alloc_zeroed = posix_alloc_zeroed;
    ops.system_name = "Linux";
    posix_install_serial(&ops);
    // Flushes, then lingers for a remote caller on a terminal: 1600 bytes just written give 100 ms
    // plus the 100 ms margin. Modes are restored before std::exit.
    ops.exit_program = posix_exit_program;
    return ops;
}

// Only the first call acts; a flag in posix_term_start() turns later ones away.
void posix_platform_start() { posix_term_start(); }

PlatformOps native_platform() { return posix_platform(); }
void native_platform_start() { posix_platform_start(); }
