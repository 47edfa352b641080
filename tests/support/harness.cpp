// The in-process harness: one whole call of the door, or one door function,
// against the fake platform.
#include "support/harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "control/entry.h"
#include "control/door_state.h"
#include "term/call_clock.h"
#include "support/fake_platform.h"
#include "support/sim_uart.h"

// Drives the door inside the test process by way of the global fake state: tests queue keys, clock
// changes and faults there, and the door meets them through the platform table. A reset comes
// first, because a run installs no platform itself and clears only the door's own state. Captured
// text piles up in the fake across runs, and each run cuts out its own share. The file helpers at
// the end work on real files and bypass fault injection.
void harness_reset() {
    fake_reset();
    platform = fake_platform();
    // Has to follow the assignment above, which would put the fake's dead port operations back.
    sim_uart_install();  // COM1 and COM2 answer as the simulated chip
    door_reset_state();
}

void harness_set_clock(int year, int month, int day, int hour, int minute, int second) {
    // With 5300 ms elapsed, the epoch becomes the wanted time less 5 s and the virtual clock drops
    // to 5000, so the calendar reads exactly the wanted second. Calendar steps already due still
    // add to it.
    fake.epoch = fake_make_time(year, month, day, hour, minute, second) - fake.virtual_ms / 1000;
    fake.virtual_ms -= fake.virtual_ms % 1000;
    reset_call_clock();
}

void harness_step_calendar(int64_t ms_from_now, int64_t by_seconds) {
    fake.calendar_steps.push_back({fake.virtual_ms + ms_from_now, by_seconds * 1000});
}

int64_t harness_now() { return platform.now(); }

void harness_keys(const std::string& bytes) {
    // Time 0 is already due, but the queue is read from the front only, so these bytes still wait
    // behind a later-timed key queued before them.
    for (unsigned char c : bytes) fake.keys.push_back({0, c});
}

void harness_key_at(int64_t ms_from_now, const std::string& bytes) {
    for (unsigned char c : bytes) fake.keys.push_back({fake.virtual_ms + ms_from_now, c});
}

void harness_sequence_at(int64_t ms_from_now) { fake.keys.push_back({fake.virtual_ms + ms_from_now, KEY_SEQUENCE}); }

void harness_hangup_when_done() { fake.hangup_when_done = true; }

std::string sysop_fkey(int scan_code) {
    // Built by count, since a "\0" literal would give an empty string.
    std::string s(1, '\0');
    s += static_cast<char>(scan_code);
    return s;
}

const std::string& harness_output() { return fake.output; }

std::string harness_take_output() {
    std::string s;
    s.swap(fake.output);
    // These are offsets into the output just taken away.
    fake.sent_at.clear();
    return s;
}

const std::string& harness_console() { return fake.console; }

void harness_fail_files_after(int n) { fake.file_ops_left = n; }
void harness_fail_allocs_after(int n) { fake.allocs_left = n; }
void harness_read_only(bool on) { fake.read_only = on; }

DoorRun harness_run(const std::string& dir, const std::vector<std::string>& args) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    if (chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "harness_run: cannot enter %s\n", dir.c_str());
        std::abort();
    }
    door_reset_state();
    std::vector<std::string> storage;
    storage.push_back("kesp");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is complete, as growing it could move the strings.
    for (auto& s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    const size_t out_start = fake.output.size();
    const size_t con_start = fake.console.size();
    const size_t err_start = fake.errors.size();
    DoorRun run;
    try {
        door_main(static_cast<int>(storage.size()), argv.data());
    } catch (const HarnessExit& e) {
        // If door_main returns instead of exiting through the platform, exit_code stays -1.
        run.exit_code = e.code;
    }
    run.output = fake.output.substr(out_start);
    run.console = fake.console.substr(con_start);
    run.errors = fake.errors.substr(err_start);
    if (cwd[0] && chdir(cwd) != 0) std::abort();
    return run;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // Raw generator output is used because the standard fixes mt19937's sequence for a seed.
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string strip_ansi(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            while (j < s.size() && !((s[j] >= '@' && s[j] <= '~'))) ++j;
            // Lands on the final byte, which the loop's ++i then passes: ESC[1;31mHi leaves Hi. An
            // unfinished sequence swallows the rest of the text.
            i = j;
            continue;
        }
        out += s[i];
    }
    return out;
}
