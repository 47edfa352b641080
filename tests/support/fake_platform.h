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

// The calendar clock set by hand (or by a time service) while the door
// runs: from virtual time at_ms on it reads by_ms later (earlier when
// negative); the monotonic clock goes on as it was.
struct FakeClockStep {
    int64_t at_ms;
    int64_t by_ms;
};

struct FakeState {
    int64_t epoch;       // seconds since 1970 at virtual time 0
    int64_t virtual_ms;  // time passed since then: the monotonic clock
    std::vector<FakeClockStep> calendar_steps;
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
    // The folder relative file names lie in, as if it were the working
    // directory (the fuzz targets' boards: a fuzzer's own relative paths
    // stay good); empty: the working directory itself.
    std::string root;
    // Virtual microseconds each byte written takes to reach the caller, as
    // on a slow line, so that time passes while a listing streams; 0: none.
    int write_us_per_byte;
    // What output_error says: the error of a failed write of the output.
    int output_error;
    int64_t write_us;  // what is left of them below a millisecond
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
