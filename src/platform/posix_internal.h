// The pieces of the POSIX platform, as the table in posix_platform.cpp
// puts them together: the one wait and its sources (posix_wait.cpp), the
// caller's terminal (posix_term.cpp), the sysop's console
// (posix_console.cpp), the clock (posix_clock.cpp) and files
// (posix_files.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/key_decoder.h"
#include "platform/platform.h"

// --- The one wait (posix_wait.cpp).
//
// Whatever the door sleeps on is a source in one list: a descriptor with
// the events wanted on it, the handler that acts when poll() says it is
// ready, and a deadline by which its other handler runs whatever happens.
// A source with no descriptor (fd -1) takes part with its deadline alone.

struct WaitSource {
    int fd = -1;
    short events = 0;  // POLLIN, POLLOUT; 0 still hears errors and hang-ups
    int64_t deadline = -1;  // monotonic ms; -1: none
    void (*on_ready)(WaitSource* s, short revents, int64_t now) = nullptr;
    void (*on_deadline)(WaitSource* s, int64_t now) = nullptr;
    // Runs before each poll, for a source whose wants change with the
    // world around it rather than with its own state.
    void (*prepare)(WaitSource* s, int64_t now) = nullptr;
    void* data = nullptr;  // the owner's, for its handlers
};

// Sources are handled in the order they were added.
void wait_source_add(WaitSource* s);
void wait_source_remove(WaitSource* s);
// One sleep in poll() until a source is ready, a deadline passes or the
// moment `until` (monotonic ms; -1: no limit; now or earlier: a look
// without sleeping); the handlers have run when it returns.  False when
// nothing could ever wake it: no source that waits for anything and no
// time limit.
bool wait_turn(int64_t until);
// Turns of the wait until the moment `until` (monotonic ms) has come,
// whatever the sources do meanwhile: the one way to sleep for a while.
void wait_until(int64_t until);
// Whether a turn is handing out its events: a handler never waits, since
// the turn it would start hears the descriptors of the turn running.
bool wait_turn_running();

// The monotonic clock the wait keeps its deadlines on.
int64_t posix_monotonic_ms();

// A stream of key bytes with a decoder of its own: the caller's input, the
// local keyboard, the attached console.  Its keys go to the one queue of
// decoded keys; a possible key sequence held back is let go once
// kEscapeWaitMs have passed without its rest.
struct KeySource {
    WaitSource wait;  // wait.data is the KeySource
    KeyDecoder decoder{};
    int64_t escape_until = -1;
};

// Sets up s's part in the wait (not yet added to it) for keys from fd;
// its decoder is left as it is.
void key_source_watch(KeySource* s, int fd, void (*on_ready)(WaitSource*, short, int64_t));
// Decodes bytes read from the source; its deadline follows a held sequence.
void key_source_feed(KeySource* s, const unsigned char* bytes, size_t n, int64_t now);
// The decoded keys of every source, in the order they came.
KeyQueue& decoded_keys();

// --- The caller's terminal, the local keyboard and console, the end.

// Caller output is held back at most this many bytes.
constexpr size_t kOutputBufferBytes = 4096;

void posix_write(const char* data, size_t len);
void posix_flush();
int posix_output_error();
int posix_read_key(int timeout_ms);
bool posix_key_ready();
bool posix_caller_gone();
void posix_set_remote(int remote);
void posix_console_write(const char* data, size_t len);
[[noreturn]] void posix_exit_program(int code);
// Raw terminal modes, signal handlers and the restore at exit.
void posix_term_start();
// Makes the connected socket fd the caller's input and output (fd is
// taken over), giving the terminal that was standard input its modes back.
void posix_term_use_socket(int fd);
int posix_socket_connect(const char* address);
// Forgets the caller state (gone, held keys and output, the call kind);
// for tests that drive the terminal operations over pipes.
void reset_posix_term();

// The door's end of the sysop's console (posix_console.cpp).  Its
// descriptors are sources of the one wait once it listens.
void posix_console_listen(int user_number, const char* handle);
void posix_console_time_left(int64_t seconds);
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
struct termios;
void posix_make_raw(struct termios* t);
// The sysop's side of the console (posix_console_client.cpp).
int posix_console_client(char how, long number);

// --- What the sysop's options need (posix_sysop.cpp).

void posix_error_write(const char* data, size_t len);
const char* posix_file_error();
int posix_file_real_path(const char* path, char* out, size_t size);
int posix_command_resolve(const char* command, char* out, size_t size);
const char* posix_user_name();
int posix_file_owner(const char* path, char* out, size_t size);

// --- Clock.

int64_t posix_now();
int64_t posix_now_ms();
void posix_local_time(int64_t t, LocalTime* out);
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
int posix_file_remove_unique(const char* path);
int posix_file_sync(int h);
int posix_file_take_mode(int to, int from);
int posix_file_kind(const char* path);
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
