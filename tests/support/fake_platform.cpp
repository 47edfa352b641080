// The fake platform of the in-process harness.  Time is virtual: it starts
// where the test sets it and moves only inside read_key and delay_ms, so a
// three-minute inactivity timeout costs nothing.  The calendar is the
// monotonic clock plus the epoch, unless a test sets it forward or back.  Files are real (the door
// runs inside the test's board directory) but every operation counts down
// towards an injected failure.
#include "support/fake_platform.h"

#include "board/board.h"

#include <cerrno>
#include <cstdlib>

// The one state that the functions below share with the harness and the tests. As a global it
// starts zeroed, and zero in file_ops_left or allocs_left means that every counted request fails,
// so fake_reset has to run before the door does.
FakeState fake;

namespace {

// Never let a test hang: a door that waits this long in virtual time has
// lost its way, and the caller is taken as gone.
constexpr int64_t GIVE_UP_MS = 48LL * 3600 * 1000;

PlatformOps real_files;  // the real file operations behind the fake
int injected_error = 0;  // the errno of the fault the fake made last, or 0

void advance_to(int64_t ms) {
    // The clock never runs backwards, even for a target already past.
    if (ms > fake.virtual_ms) fake.virtual_ms = ms;
}

void fake_write(const char* data, size_t len) {
    fake.output.append(data, len);
    if (fake.write_us_per_byte <= 0) return;
    fake.write_us += static_cast<int64_t>(len) * fake.write_us_per_byte;
    advance_to(fake.virtual_ms + fake.write_us / 1000);
    fake.write_us %= 1000;
}
int fake_output_error() { return fake.output_error; }
void fake_flush() {
    if (fake.sent_at.empty() || fake.sent_at.back() != fake.output.size()) fake.sent_at.push_back(fake.output.size());
}

int fake_read_key(int timeout_ms) {
    fake_flush();
    if (fake.gone) return KEY_GONE;
    if (!fake.keys.empty()) {
        const FakeKey k = fake.keys.front();
        if (k.at_ms <= fake.virtual_ms) {
            fake.keys.pop_front();
            return k.key;
        }
        if (timeout_ms >= 0 && k.at_ms > fake.virtual_ms + timeout_ms) {
            advance_to(fake.virtual_ms + timeout_ms);
            return KEY_TIMEOUT;
        }
        advance_to(k.at_ms);
        fake.keys.pop_front();
        return k.key;
    }
    if (fake.hangup_when_done || timeout_ms < 0 || fake.virtual_ms > GIVE_UP_MS) {
        fake.gone = true;
        return KEY_GONE;
    }
    advance_to(fake.virtual_ms + timeout_ms);
    return KEY_TIMEOUT;
}

// What read_key(0) would say, without taking the key.
bool fake_key_ready() {
    if (fake.gone) return true;
    if (!fake.keys.empty()) return fake.keys.front().at_ms <= fake.virtual_ms;
    return fake.hangup_when_done || fake.virtual_ms > GIVE_UP_MS;
}

bool fake_caller_gone() { return fake.gone; }
void fake_set_remote(int remote) { fake.remote = remote; }
void fake_console_write(const char* data, size_t len) { fake.console.append(data, len); }
void fake_console_listen(int user_number, const char* handle) {
    fake.console_user = user_number;
    fake.console_handle = handle;
}
void fake_console_time_left(int64_t seconds) { fake.console_time_left = seconds; }
int fake_console_client(char how, long number) {
    fake.console_client_how = how;
    fake.console_client_number = number;
    return fake.console_client_result;
}
// Connects nothing: the harness's caller is its script whatever the address.
int fake_socket_connect(const char* address) {
    fake.socket_address = address;
    injected_error = 0;
    if (fake.socket_refused) errno = injected_error = ECONNREFUSED;
    return fake.socket_refused ? -1 : 0;
}
void fake_error_write(const char* data, size_t len) { fake.errors.append(data, len); }

int64_t fake_now_ms() {
    int64_t ms = fake.epoch * 1000 + fake.virtual_ms;
    for (const FakeClockStep& s : fake.calendar_steps)
        if (s.at_ms <= fake.virtual_ms) ms += s.by_ms;
    return ms;
}
int64_t fake_now() {
    const int64_t ms = fake_now_ms();
    return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
}

// The fake's calendar is UTC, worked out by the board builder's own date
// arithmetic: no C library time zone, the same on every system.
void fake_local_time(int64_t t, LocalTime* out) {
    const int64_t days = (t >= 0 ? t : t - 86399) / 86400;
    const int64_t secs = t - days * 86400;
    const LocalTime epoch{1970, 1, 1, 0, 0, 0, 4, 0};
    *out = days_before(epoch, static_cast<int>(-days));
    out->hour = static_cast<int>(secs / 3600);
    out->minute = static_cast<int>(secs / 60 % 60);
    out->second = static_cast<int>(secs % 60);
}

int64_t fake_monotonic_ms() { return fake.virtual_ms; }
void fake_delay_ms(int ms) {
    fake_flush();
    // A delay of zero or less still sends the output but leaves the clock alone.
    if (ms > 0) advance_to(fake.virtual_ms + ms);
}

int fake_random15() {
    // A linear congruential generator whose unsigned arithmetic wraps without harm. The result is
    // 15 bits of the state, 0 to 32767; from state 1 the new state is 1103527590 and the result
    // 16838.
    fake.random_state = fake.random_state * 1103515245u + 12345u;
    return static_cast<int>((fake.random_state >> 16) & 0x7FFF);
}
void fake_seed_random(unsigned seed) { fake.random_state = seed; }

// Countdown fault injection: once file_ops_left reaches 0 every file
// operation fails.
bool file_fault() {
    injected_error = 0;
    if (fake.file_ops_left < 0) return false;
    if (fake.file_ops_left == 0) {
        errno = injected_error = EIO;
        return true;
    }
    --fake.file_ops_left;
    return false;
}

// The words for a failure the fake made, in glibc's wording on every
// system (Windows words its own errors otherwise); a real one's are the
// system's.
const char* f_error() {
    if (injected_error == EIO) return "Input/output error (EIO)";
    if (injected_error == ECONNREFUSED) return "Connection refused (ECONNREFUSED)";
    return real_files.file_error();
}

// A relative name as it lies under fake.root.
struct Rooted {
    std::string name;
    explicit Rooted(const char* path) {
        if (path != nullptr && !fake.root.empty() && path[0] != '/')
            name = fake.root + "/" + path;
        else if (path != nullptr)
            name = path;
    }
    const char* c_str() const { return name.c_str(); }
};

int f_open(const char* path, int mode) { return file_fault() ? -1 : real_files.file_open(Rooted(path).c_str(), mode); }
long f_read(int h, void* buf, size_t n) {
    if (file_fault()) return -1;
    const long got = real_files.file_read(h, buf, n);
    if (got > 0) fake.file_bytes_read += got;
    if (fake.hangup_after_bytes >= 0 && fake.file_bytes_read >= fake.hangup_after_bytes) fake.gone = true;
    return got;
}
long f_write(int h, const void* buf, size_t n) {
    return file_fault() ? -1 : real_files.file_write(h, buf, n);
}
long f_seek(int h, long off) { return file_fault() ? -1 : real_files.file_seek(h, off); }
long f_length(int h) { return file_fault() ? -1 : real_files.file_length(h); }
int64_t f_mtime(int h) { return file_fault() ? -1 : real_files.file_mtime(h); }
// Closing always releases the descriptor, so a fault cannot leak it.
int f_close(int h) {
    const bool fail = file_fault();
    const int r = real_files.file_close(h);
    return fail ? -1 : r;
}
int f_lock_shared(int h, int timeout_ms) {
    return file_fault() ? -1 : real_files.file_lock_shared(h, timeout_ms);
}
int f_lock_exclusive(int h, int timeout_ms) {
    return file_fault() ? -1 : real_files.file_lock_exclusive(h, timeout_ms);
}
int f_unlock(int h) { return real_files.file_unlock(h); }
bool f_is_current(int h, const char* path) { return real_files.file_is_current(h, Rooted(path).c_str()); }
int f_create_unique(const char* path, char* name, size_t size) {
    return file_fault() ? -1 : real_files.file_create_unique(Rooted(path).c_str(), name, size);
}
int f_remove_unique(const char* path) { return file_fault() ? -1 : real_files.file_remove_unique(Rooted(path).c_str()); }
int f_sync(int h) { return file_fault() ? -1 : real_files.file_sync(h); }
int f_rename(const char* from, const char* to) {
    return file_fault() ? -1 : real_files.file_rename(Rooted(from).c_str(), Rooted(to).c_str());
}
int f_take_mode(int to, int from) { return file_fault() ? -1 : real_files.file_take_mode(to, from); }
int f_kind(const char* path) { return real_files.file_kind(Rooted(path).c_str()); }
int f_remove(const char* path) { return file_fault() ? -1 : real_files.file_remove(Rooted(path).c_str()); }
bool f_exists(const char* path) { return real_files.file_exists(Rooted(path).c_str()); }
int f_resolve(const char* path, char* out, size_t size) { return real_files.file_resolve(Rooted(path).c_str(), out, size); }
int f_real_path(const char* path, char* out, size_t size) {
    return real_files.file_real_path(Rooted(path).c_str(), out, size);
}
bool f_writable(const char* path) {
    if (!fake.read_only) return real_files.file_writable(Rooted(path).c_str());
    errno = EACCES;
    return false;
}

// Memory runs out once allocs_left reaches 0.
void* f_alloc_zeroed(size_t size) {
    // Only a positive count goes down, so -1 never runs out and 0 refuses every request from then
    // on.
    if (fake.allocs_left == 0) return nullptr;
    if (fake.allocs_left > 0) --fake.allocs_left;
    // calloc may return null for a size of 0, which would look like memory running out, so at
    // least one byte is asked for.
    return std::calloc(1, size ? size : 1);
}

uint8_t no_port_in(uint16_t) { return 0xFF; }
void no_port_out(uint16_t, uint8_t) {}
uint16_t no_bios_com_base(int) { return 0; }
void no_interrupts() {}

}  // namespace

// The throw leaves without returning, as noreturn demands. A test that calls door code outside
// harness_run has to catch HarnessExit itself.
[[noreturn]] void fake_exit_program(int code) { throw HarnessExit{code}; }

int64_t fake_make_time(int year, int month, int day, int hour, int minute, int second) {
    return board_epoch(year, month, day, hour, minute, second);
}

void fake_reset() {
    injected_error = 0;
    fake.epoch = fake_make_time(2026, 12, 22, 14, 0, 0);
    fake.virtual_ms = 0;
    fake.calendar_steps.clear();
    fake.keys.clear();
    fake.hangup_when_done = false;
    fake.gone = false;
    fake.remote = 0;
    fake.output.clear();
    fake.sent_at.clear();
    fake.console.clear();
    fake.console_user = -1;
    fake.console_handle.clear();
    fake.console_time_left = 0;
    fake.console_client_how = -1;
    fake.console_client_number = -1;
    fake.console_client_result = 0;
    fake.socket_address.clear();
    fake.socket_refused = false;
    fake.errors.clear();
    fake.random_state = 1;
    fake.file_ops_left = -1;
    fake.file_bytes_read = 0;
    fake.hangup_after_bytes = -1;
    fake.allocs_left = -1;
    fake.read_only = false;
    fake.root.clear();
    fake.write_us_per_byte = 0;
    fake.write_us = 0;
    fake.output_error = 0;
}

PlatformOps fake_platform() {
    real_files = native_platform();
    PlatformOps ops = real_files;
    ops.write = fake_write;
    ops.flush = fake_flush;
    ops.output_error = fake_output_error;
    ops.read_key = fake_read_key;
    ops.key_ready = fake_key_ready;
    ops.caller_gone = fake_caller_gone;
    ops.set_remote = fake_set_remote;
    ops.console_write = fake_console_write;
    ops.console_listen = fake_console_listen;
    ops.console_time_left = fake_console_time_left;
    ops.console_client = fake_console_client;
    ops.socket_connect = fake_socket_connect;
    ops.file_error = f_error;
    ops.error_write = fake_error_write;
    ops.now = fake_now;
    ops.now_ms = fake_now_ms;
    ops.local_time = fake_local_time;
    ops.monotonic_ms = fake_monotonic_ms;
    ops.delay_ms = fake_delay_ms;
    ops.random15 = fake_random15;
    ops.seed_random = fake_seed_random;
    ops.file_open = f_open;
    ops.file_read = f_read;
    ops.file_write = f_write;
    ops.file_seek = f_seek;
    ops.file_length = f_length;
    ops.file_mtime = f_mtime;
    ops.file_close = f_close;
    ops.file_lock_shared = f_lock_shared;
    ops.file_lock_exclusive = f_lock_exclusive;
    ops.file_unlock = f_unlock;
    ops.file_is_current = f_is_current;
    ops.file_create_unique = f_create_unique;
    ops.file_remove_unique = f_remove_unique;
    ops.file_sync = f_sync;
    ops.file_take_mode = f_take_mode;
    ops.file_kind = f_kind;
    ops.file_rename = f_rename;
    ops.file_remove = f_remove;
    ops.file_exists = f_exists;
    ops.file_resolve = f_resolve;
    ops.file_writable = f_writable;
    ops.file_real_path = f_real_path;
    ops.port_in = no_port_in;
    ops.port_out = no_port_out;
    ops.bios_com_base = no_bios_com_base;
    ops.interrupts_off = no_interrupts;
    ops.interrupts_on = no_interrupts;
    ops.alloc_zeroed = f_alloc_zeroed;
    ops.exit_program = fake_exit_program;
    return ops;
}
