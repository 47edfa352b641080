// The pieces of the Windows platform, as the table in win_platform.cpp
// puts them together: the one wait and its sources (win_wait.cpp), the
// caller's pipes, socket or console (win_term.cpp), the sysop's console
// (win_console.cpp), the clock (win_clock.cpp), files (win_files.cpp) and
// what the sysop's options need (win_sysop.cpp).
#pragma once

#include <winsock2.h>
#include <windows.h>
// The system's NT create disposition of that name is not the door's mode.
#undef FILE_CREATE

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/key_decoder.h"
#include "platform/platform.h"

// --- The one wait (win_wait.cpp).
//
// Whatever the door sleeps on is a source in one list: a waitable handle
// (an event, a console's input), the handler that runs when it is
// signalled, and a deadline by which its other handler runs whatever
// happens.  A source with no handle takes part with its deadline alone.
// Pipes and sockets cannot be waited on as they stand: each has a thread
// of its own that blocks on it and signals an event (WinReader, WinWriter
// below), so the door itself sleeps in one WaitForMultipleObjects.

struct WinSource {
    HANDLE handle = nullptr;
    int64_t deadline = -1;  // monotonic ms; -1: none
    void (*on_ready)(WinSource* s, int64_t now) = nullptr;
    void (*on_deadline)(WinSource* s, int64_t now) = nullptr;
    // Runs before each wait, for a source whose wants change with the
    // world around it rather than with its own state.
    void (*prepare)(WinSource* s, int64_t now) = nullptr;
    void* data = nullptr;  // the owner's, for its handlers
};

// Sources are handled in the order they were added.
void win_source_add(WinSource* s);
void win_source_remove(WinSource* s);
// One sleep until a source is signalled, a deadline passes or the moment
// `until` (monotonic ms; -1: no limit; now or earlier: a look without
// sleeping); the handlers have run when it returns.  False when nothing
// could ever wake it.
bool win_wait_turn(int64_t until);
// Whether a turn's handlers are running: a handler must not wait.
bool win_wait_turn_running();

int64_t win_monotonic_ms();

// A thread that blocks reading a pipe, a file or a socket and hands each
// piece to the wait: `ready` is set when bytes (or the end) are there, and
// the thread reads again only once they have been taken.
struct WinReader {
    HANDLE from = INVALID_HANDLE_VALUE;
    uintptr_t socket = ~uintptr_t{0};  // a SOCKET instead of a handle
    HANDLE ready = nullptr;            // manual reset: bytes or the end wait
    HANDLE go = nullptr;               // auto reset: read the next piece
    HANDLE thread = nullptr;
    unsigned char bytes[1024];
    DWORD count = 0;
    bool ended = false;  // the end of input, a broken pipe, a reset
};
// Starts the thread; false when it cannot be had.
bool win_reader_start(WinReader* r);
// After `ready`: the piece is in bytes[0, count) (ended: the last one);
// win_reader_next lets the thread read on.
void win_reader_next(WinReader* r);

// A thread that writes for the door to a pipe or socket, whose write may
// block for as long as the other end does not read: the door hands it a
// piece and waits for `done` in the one wait, with a deadline of its own.
struct WinWriter {
    HANDLE to = INVALID_HANDLE_VALUE;
    uintptr_t socket = ~uintptr_t{0};
    HANDLE go = nullptr;    // auto reset: a piece is there to write
    HANDLE done = nullptr;  // manual reset: the piece is out, or failed
    HANDLE thread = nullptr;
    const char* data = nullptr;
    DWORD count = 0;
    bool failed = false;
};
bool win_writer_start(WinWriter* w);
// Hands the piece over (the writer must be idle: `done` set or new).
void win_writer_put(WinWriter* w, const char* data, DWORD count);

// A stream of key bytes with a decoder of its own: the caller's input, the
// local keyboard, the attached console.  Its keys go to the one queue of
// decoded keys; a possible key sequence held back is let go once
// ESCAPE_WAIT_MS have passed without its rest.
struct WinKeySource {
    WinSource wait;  // wait.data is the WinKeySource
    KeyDecoder decoder{};
    int64_t escape_until = -1;
};
void win_key_source_watch(WinKeySource* s, HANDLE h, void (*on_ready)(WinSource*, int64_t));
void win_key_source_feed(WinKeySource* s, const unsigned char* bytes, size_t n, int64_t now);
KeyQueue& win_decoded_keys();

// The bytes a terminal would send for a console's key event (a letter, or
// the escape sequence of an arrow or function key); 0 for none.
size_t win_console_key_bytes(const KEY_EVENT_RECORD& key, unsigned char* out, size_t size);

// --- The caller's I/O, the local keyboard, the end (win_term.cpp).

constexpr size_t WIN_OUTPUT_BUFFER_BYTES = 4096;

void win_write(const char* data, size_t len);
void win_flush();
int win_read_key(int timeout_ms);
bool win_key_ready();
bool win_caller_gone();
int win_output_error();
void win_set_remote(int remote);
int win_socket_connect(const char* address);
void win_console_write(const char* data, size_t len);
[[noreturn]] void win_exit_program(int code);
void win_term_start();

// --- The sysop's console over a named pipe (win_console.cpp).
void win_console_listen(int user_number, const char* handle);
void win_console_time_left(int64_t seconds);
void win_console_caller_output(const char* data, size_t len);
void win_console_text(const char* data, size_t len);
void win_console_close();
int win_console_client(char how, long number);
// A call's pipe, \\.\pipe\kesp-USER-PID, and the marker in the BBS root
// that names it (WIN_CONSOLE_MARKERS finds them all); the pipe a found
// file names, false when it is no marker.
constexpr wchar_t WIN_CONSOLE_MARKERS[] = L"kesp-*.console";
std::wstring win_console_pipe_name(int user_number, int pid);
std::wstring win_console_marker_name(int user_number, int pid);
bool win_console_marker_pipe(const WIN32_FIND_DATAW& found, std::wstring* pipe);

// --- What the sysop's options need (win_sysop.cpp).
// Writes all of data to h (a file, a console, a pipe that is read);
// false when it fails.
bool win_write_all(HANDLE h, const char* data, size_t len);
void win_error_write(const char* data, size_t len);
const char* win_file_error();
const char* win_user_name();
int win_file_owner(const char* path, char* out, size_t size);
int win_file_real_path(const char* path, char* out, size_t size);
int win_command_resolve(const char* command, char* out, size_t size);
// The error file_error describes: set by every file operation that fails.
void win_set_error(DWORD error);

// --- Clock (win_clock.cpp).
int64_t win_now();
int64_t win_now_ms();
void win_local_time(int64_t t, LocalTime* out);
void win_delay_ms(int ms);
int win_random15();
void win_seed_random(unsigned seed);

// --- Files (win_files.cpp).
int win_file_open(const char* path, int mode);
long win_file_read(int h, void* buf, size_t n);
long win_file_write(int h, const void* buf, size_t n);
long win_file_seek(int h, long offset);
long win_file_length(int h);
int64_t win_file_mtime(int h);
int win_file_close(int h);
int win_file_lock_shared(int h, int timeout_ms);
int win_file_lock_exclusive(int h, int timeout_ms);
int win_file_unlock(int h);
bool win_file_is_current(int h, const char* path);
int win_file_create_unique(const char* path, char* name, size_t size);
int win_file_remove_unique(const char* path);
int win_file_sync(int h);
int win_file_take_mode(int to, int from);
int win_file_kind(const char* path);
int win_file_rename(const char* from, const char* to);
int win_file_remove(const char* path);
bool win_file_exists(const char* path);
int win_file_resolve(const char* path, char* out, size_t size);
bool win_file_writable(const char* path);

// A path of the board (ANSI code page, as the host writes them) as the
// system's wide-character calls take it.
std::wstring win_wide(const char* path);
std::string win_narrow(const wchar_t* path);
