// The fake platform behind the harness: a virtual clock that moves only
// while the door waits, a script of caller keys, captured output, real
// files with countdown fault injection, and no serial hardware of its own
// (harness_reset installs the simulated UART over the port operations).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

struct FakeKey {
    int64_t at_ms;  // virtual time at which it arrives
    int key;        // a byte, or KEY_SEQUENCE (a terminal's arrow or function key)
};

struct FakeState {
    int64_t epoch;       // seconds since 1970 at virtual time 0
    int64_t virtual_ms;  // time passed since then
    std::deque<FakeKey> keys;
    bool hangup_when_done;
    bool gone;
    int remote;
    std::string output;
    // Where the output stood each time it was sent: at flush(), and at
    // every read_key and delay_ms, which send it first.
    std::vector<size_t> sent_at;
    std::string console;
    int console_user;  // the call the console was opened for; -1: not opened
    std::string console_handle;
    int64_t console_time_left;  // as last told
    // kesp --console: the call asked for (-1: never run), and the answer.
    int console_client_how;
    long console_client_number;
    int console_client_result;
    // kesp --socket: the address it connected to, and a refusal to force.
    std::string socket_address;
    bool socket_refused;
    std::string errors;  // standard error
    unsigned random_state;
    int file_ops_left;  // -1: no faults
    long long file_bytes_read;  // by every file_read since the reset
    // The caller hangs up once the door has read this many bytes of files,
    // in the middle of whatever pass it is making; -1: never.
    long long hangup_after_bytes;
    int allocs_left;    // heap blocks before memory runs out; -1: never
    // Every file counts as not writable, as on a read-only board (root
    // may write where the mode bits say no, so tests cannot chmod).
    bool read_only;
};

extern FakeState fake;

// Thrown by the fake exit_program and caught by harness_run: the door's
// code has no exceptions of its own; this one only carries a test run's
// exit code home.
struct HarnessExit {
    int code;
};
[[noreturn]] void fake_exit_program(int code);

// The fake operations table (files go to the real POSIX ones, counted).
PlatformOps fake_platform();
void fake_reset();
// Calendar seconds of a local (time-zone free) date and time.
int64_t fake_make_time(int year, int month, int day, int hour, int minute, int second);
