// The fake platform of the in-process harness.  Time is virtual: it starts
// where the test sets it and moves only inside read_key and delay_ms, so a
// three-minute inactivity timeout costs nothing.  Files are real (the door
// runs inside the test's board directory) but every operation counts down
// towards an injected failure.
#include "support/fake_platform.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

FakeState fake;

namespace {

// Never let a test hang: a door that waits this long in virtual time has
// lost its way, and the caller is taken as gone.
constexpr int64_t kGiveUpMs = 48LL * 3600 * 1000;

PlatformOps posix_files;  // the real file operations behind the fake

void fake_write(const char* data, size_t len) { fake.output.append(data, len); }
void fake_flush() {
    if (fake.sent_at.empty() || fake.sent_at.back() != fake.output.size()) fake.sent_at.push_back(fake.output.size());
}

void advance_to(int64_t ms) {
    if (ms > fake.virtual_ms) fake.virtual_ms = ms;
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
    if (fake.hangup_when_done || timeout_ms < 0 || fake.virtual_ms > kGiveUpMs) {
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
    return fake.hangup_when_done || fake.virtual_ms > kGiveUpMs;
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
    if (fake.socket_refused) errno = ECONNREFUSED;
    return fake.socket_refused ? -1 : 0;
}
void fake_error_write(const char* data, size_t len) { fake.errors.append(data, len); }

int64_t fake_now() { return fake.epoch + fake.virtual_ms / 1000; }
int64_t fake_now_ms() { return fake.epoch * 1000 + fake.virtual_ms; }

void fake_local_time(int64_t t, LocalTime* out) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    gmtime_r(&tt, &tm);
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
    out->weekday = tm.tm_wday;
    out->yday = tm.tm_yday;
}

int64_t fake_monotonic_ms() { return fake.virtual_ms; }
void fake_delay_ms(int ms) {
    fake_flush();
    if (ms > 0) advance_to(fake.virtual_ms + ms);
}

int fake_random15() {
    fake.random_state = fake.random_state * 1103515245u + 12345u;
    return static_cast<int>((fake.random_state >> 16) & 0x7FFF);
}
void fake_seed_random(unsigned seed) { fake.random_state = seed; }

// Countdown fault injection: once file_ops_left reaches 0 every file
// operation fails.
bool file_fault() {
    if (fake.file_ops_left < 0) return false;
    if (fake.file_ops_left == 0) {
        errno = EIO;
        return true;
    }
    --fake.file_ops_left;
    return false;
}

int f_open(const char* path, int mode) { return file_fault() ? -1 : posix_files.file_open(path, mode); }
long f_read(int h, void* buf, size_t n) {
    if (file_fault()) return -1;
    const long got = posix_files.file_read(h, buf, n);
    if (got > 0) fake.file_bytes_read += got;
    if (fake.hangup_after_bytes >= 0 && fake.file_bytes_read >= fake.hangup_after_bytes) fake.gone = true;
    return got;
}
long f_write(int h, const void* buf, size_t n) {
    return file_fault() ? -1 : posix_files.file_write(h, buf, n);
}
long f_seek(int h, long off) { return file_fault() ? -1 : posix_files.file_seek(h, off); }
long f_length(int h) { return file_fault() ? -1 : posix_files.file_length(h); }
int64_t f_mtime(int h) { return file_fault() ? -1 : posix_files.file_mtime(h); }
// Closing always releases the descriptor, so a fault cannot leak it.
int f_close(int h) {
    const bool fail = file_fault();
    const int r = posix_files.file_close(h);
    return fail ? -1 : r;
}
int f_lock_shared(int h, int timeout_ms) {
    return file_fault() ? -1 : posix_files.file_lock_shared(h, timeout_ms);
}
int f_lock_exclusive(int h, int timeout_ms) {
    return file_fault() ? -1 : posix_files.file_lock_exclusive(h, timeout_ms);
}
int f_unlock(int h) { return posix_files.file_unlock(h); }
bool f_is_current(int h, const char* path) { return posix_files.file_is_current(h, path); }
int f_create_unique(const char* path, char* name, size_t size) {
    return file_fault() ? -1 : posix_files.file_create_unique(path, name, size);
}
int f_remove_unique(const char* path) { return file_fault() ? -1 : posix_files.file_remove_unique(path); }
int f_sync(int h) { return file_fault() ? -1 : posix_files.file_sync(h); }
int f_rename(const char* from, const char* to) {
    return file_fault() ? -1 : posix_files.file_rename(from, to);
}
int f_remove(const char* path) { return file_fault() ? -1 : posix_files.file_remove(path); }
bool f_exists(const char* path) { return posix_files.file_exists(path); }
int f_resolve(const char* path, char* out, size_t size) { return posix_files.file_resolve(path, out, size); }
bool f_writable(const char* path) { return !fake.read_only && posix_files.file_writable(path); }

// Memory runs out once allocs_left reaches 0.
void* f_alloc_zeroed(size_t size) {
    if (fake.allocs_left == 0) return nullptr;
    if (fake.allocs_left > 0) --fake.allocs_left;
    return std::calloc(1, size ? size : 1);
}

uint8_t no_port_in(uint16_t) { return 0xFF; }
void no_port_out(uint16_t, uint8_t) {}
uint16_t no_bios_com_base(int) { return 0; }
void no_interrupts() {}

}  // namespace

[[noreturn]] void fake_exit_program(int code) { throw HarnessExit{code}; }

int64_t fake_make_time(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

void fake_reset() {
    fake.epoch = fake_make_time(2026, 12, 22, 14, 0, 0);
    fake.virtual_ms = 0;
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
}

PlatformOps fake_platform() {
    posix_files = posix_platform();
    PlatformOps ops = posix_files;
    ops.write = fake_write;
    ops.flush = fake_flush;
    ops.read_key = fake_read_key;
    ops.key_ready = fake_key_ready;
    ops.caller_gone = fake_caller_gone;
    ops.set_remote = fake_set_remote;
    ops.console_write = fake_console_write;
    ops.console_listen = fake_console_listen;
    ops.console_time_left = fake_console_time_left;
    ops.console_client = fake_console_client;
    ops.socket_connect = fake_socket_connect;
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
    ops.file_rename = f_rename;
    ops.file_remove = f_remove;
    ops.file_exists = f_exists;
    ops.file_resolve = f_resolve;
    ops.file_writable = f_writable;
    ops.port_in = no_port_in;
    ops.port_out = no_port_out;
    ops.bios_com_base = no_bios_com_base;
    ops.interrupts_off = no_interrupts;
    ops.interrupts_on = no_interrupts;
    ops.alloc_zeroed = f_alloc_zeroed;
    ops.exit_program = fake_exit_program;
    return ops;
}
