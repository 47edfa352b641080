// The in-process test harness: runs the door (or single door functions)
// against the fake platform, with scripted keys, a virtual clock, captured
// output and injected file faults.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dirs.h"

// What one run of the whole door left behind.
struct DoorRun {
    int exit_code = -1;
    std::string output;   // every byte written to the caller
    std::string console;  // every byte written to the local console
    std::string errors;   // every byte written to standard error
};

// Installs a fresh fake platform and resets all of the door's program-wide
// state (door_reset_state).  Clock at 2026-12-22 14:00:00, no keys, no
// faults, real files relative to the current directory (fake.root names
// another), and the simulated UART (support/sim_uart.h) installed at COM1
// and COM2.
void harness_reset();

// The virtual clock (local time; the fake has no time zone).  It moves only
// while the door waits: for a key, in a delay.
void harness_set_clock(int year, int month, int day, int hour, int minute, int second);
int64_t harness_now();
// The calendar alone is set by_seconds forward (back when negative) once
// the virtual clock is ms milliseconds past now, as a sysop or a time
// service might during a call; the monotonic clock does not move.
void harness_step_calendar(int64_t ms_from_now, int64_t by_seconds);

// Keys.  harness_keys queues bytes that arrive one at a time as the door
// next reads (immediately, without the clock moving).  harness_key_at
// queues bytes that arrive once the virtual clock is ms milliseconds past
// the moment of the call.  When the script is exhausted, key waits time out
// by moving the clock (so the inactivity timeout runs in virtual time), or,
// after harness_hangup_when_done(), the caller is gone.
void harness_keys(const std::string& bytes);
void harness_key_at(int64_t ms_from_now, const std::string& bytes);
// An arrow or function key, as the platform's key decoder hands it on.
void harness_sequence_at(int64_t ms_from_now);
void harness_hangup_when_done();
// Sysop keys at the local keyboard: the byte 0 then the scan code.
std::string sysop_fkey(int scan_code);

// Output captured so far (and cleared by harness_take_output).
const std::string& harness_output();
std::string harness_take_output();
const std::string& harness_console();

// File faults: after n more successful file operations (open, read, write,
// rename...), every further one fails.  -1 turns it off.
void harness_fail_files_after(int n);
// Memory: after n more heap blocks (the door's tables), every request
// fails.  -1 turns it off.
void harness_fail_allocs_after(int n);
// Every file reads as not writable (a read-only board), or no longer.
void harness_read_only(bool on);

// Runs door_main with argv {"kesp", args...} in dir, catching the program's
// end.  The door's program-wide state starts afresh, as in a new process;
// the fake's clock, keys and files carry on, so calls can follow calls.
// The run's output is what this call wrote.
DoorRun harness_run(const std::string& dir, const std::vector<std::string>& args);

// Small file helpers for fixtures (make_temp_dir is in temp_dirs.h).
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// n bytes of noise, the same for the same seed, for damaged-file cases.
std::string random_bytes(size_t n, unsigned seed);

// Drops ANSI colour sequences so a test can look at the text alone.
std::string strip_ansi(const std::string& s);
