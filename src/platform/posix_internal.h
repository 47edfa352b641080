// The pieces of the POSIX platform, as the table in posix_platform.cpp
// puts them together: the caller's terminal (posix_term.cpp), the clock
// (posix_clock.cpp) and files (posix_files.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// --- The caller's terminal, the local keyboard and console, the end.

// Caller output is held back at most this many bytes.
constexpr size_t kOutputBufferBytes = 4096;

void posix_write(const char* data, size_t len);
void posix_flush();
int posix_read_key(int timeout_ms);
bool posix_caller_gone();
void posix_set_remote(int remote);
void posix_console_write(const char* data, size_t len);
[[noreturn]] void posix_exit_program(int code);
// Raw terminal modes, signal handlers and the restore at exit.
void posix_term_start();
// Forgets the caller state (gone, held keys and output, the call kind);
// for tests that drive the terminal operations over pipes.
void reset_posix_term();

// The door's end of the sysop's console (posix_console.cpp).  Its
// descriptors join the terminal's one poll(): at most kConsolePollFds.
struct pollfd;
struct KeyQueue;
struct termios;
constexpr size_t kConsolePollFds = 2;
void posix_console_listen(int user_number, const char* handle);
void posix_console_time_left(int64_t seconds);
// Adds the console's descriptors at fds[*n] on; may bring wake_at (-1: none) forward.
void console_poll_add(struct pollfd* fds, size_t* n, int64_t* wake_at);
// Acts on what poll() said; the console's keys go to q.
void console_poll_done(const struct pollfd* fds, KeyQueue* q, int64_t now);
// Lets a held escape sequence of the console's go once its wait ran out.
void console_expire(KeyQueue* q, int64_t now);
// What the caller was sent, and text for the sysop alone.
void console_caller_output(const char* data, size_t len);
void console_text(const char* data, size_t len);
bool console_attached();
// At the exit: the console's last bytes, then the socket is gone.
void console_close();
// Async-signal-safe: only the socket file is removed.
void console_remove_socket();
void reset_posix_console();

// The raw mode the door and the console client put a terminal in.
void posix_make_raw(struct termios* t);
// The sysop's side of the console (posix_console_client.cpp).
int posix_console_client(char how, long number);

// --- What the sysop's options need (posix_sysop.cpp).

void posix_error_write(const char* data, size_t len);
const char* posix_file_error();
int posix_file_real_path(const char* path, char* out, size_t size);
int posix_command_resolve(const char* command, char* out, size_t size);

// --- Clock.

int64_t posix_now();
int64_t posix_now_ms();
void posix_local_time(int64_t t, LocalTime* out);
int64_t posix_monotonic_ms();
void posix_delay_ms(int ms);
int posix_random15();
void posix_seed_random(unsigned seed);

// --- Files.

int posix_file_open(const char* path, int mode);
long posix_file_read(int h, void* buf, size_t n);
long posix_file_write(int h, const void* buf, size_t n);
long posix_file_seek(int h, long offset);
long posix_file_length(int h);
int64_t posix_file_mtime(int h);
int posix_file_close(int h);
int posix_file_lock_shared(int h, int timeout_ms);
int posix_file_lock_exclusive(int h, int timeout_ms);
int posix_file_unlock(int h);
bool posix_file_is_current(int h, const char* path);
int posix_file_create_unique(const char* path, char* name, size_t size);
int posix_file_sync(int h);
int posix_file_rename(const char* from, const char* to);
int posix_file_remove(const char* path);
bool posix_file_exists(const char* path);
int posix_file_resolve(const char* path, char* out, size_t size);
bool posix_file_writable(const char* path);

// The name on disk of an existing path: as given when it exists, else
// matched component by component without regard to case, '\' taken as
// '/'.  Empty when nothing matches.
std::string resolve_existing_path(const std::string& path);
// The name to create: an existing match, else the given last component
// in its resolved directory.
std::string resolve_new_path(const std::string& path);
