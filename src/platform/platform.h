// The door's one seam to the operating system.
//
// Everything the door needs from outside its own memory (the caller's
// terminal, the sysop's local keyboard and console, the clock, files, the
// serial port's I/O registers and the end of the program) goes through the
// table of operations below.  main() installs the POSIX table once; the test
// harness installs a fake with a virtual clock and scripted keys.  No other
// directory calls the OS or uses a conditional compile.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Room for the longest path the system takes, its terminator included:
// directories and file names from the host are kept whole up to this.
#ifdef PATH_MAX
constexpr size_t PATH_BYTES = PATH_MAX;
#else
constexpr size_t PATH_BYTES = 4096;
#endif

// Broken-down local time, as the door's screens want it.
struct LocalTime {
    int year;     // full year, e.g. 2026
    int month;    // 1..12
    int day;      // 1..31
    int hour;     // 0..23
    int minute;   // 0..59
    int second;   // 0..59
    int weekday;  // 0 = Sunday .. 6 = Saturday
    int yday;     // 0..365
};

// Results of read_key besides a key byte 0..255.
enum : int {
    KEY_TIMEOUT = -1,  // nothing arrived before the timeout
    KEY_GONE = -2,     // the caller hung up (end of input, SIGHUP, failed write)
    // A terminal's arrow, function or editing key: its whole escape
    // sequence as one key that stands for no character.
    KEY_SEQUENCE = 256,
};

// Modes of file_open.
enum FileMode : int {
    FILE_READ = 0,         // read only, binary
    FILE_READ_TEXT = 1,    // read only; CR LF reads as LF
    FILE_CREATE = 2,       // write, created or truncated, binary
    FILE_UPDATE = 3,       // read and write, must exist, not truncated, binary
    FILE_APPEND_TEXT = 4,  // append, created if missing; LF is written as CR LF
    FILE_CREATE_RW = 5,    // read and write, created or truncated, binary
};

struct PlatformOps {
    // --- Caller output: buffered (a few KiB at most), never translated,
    // and sent when the buffer is full, at every key wait and delay, and
    // when flushed.  A caller who hangs up or stops reading while a write
    // waits ends it: the rest is dropped and caller_gone() says so.
    void (*write)(const char* data, size_t len);
    void (*flush)();

    // --- Key input: the merged stream of the caller and the sysop's local
    // keyboard.  Waits up to timeout_ms (negative: forever) without spinning,
    // flushing output first.  A local function key arrives as the byte 0 and
    // then its scan code (F7 65, F8 66, F10 68, ...); a caller's 0 byte never
    // arrives; any other key sequence arrives as KEY_SEQUENCE.  Returns 0..255,
    // KEY_SEQUENCE, KEY_TIMEOUT or KEY_GONE.
    int (*read_key)(int timeout_ms);
    // Whether read_key(0) would answer at once (a key, or KEY_GONE), asked
    // without flushing output and without sleeping: cheap enough to ask
    // between the characters of long output.
    bool (*key_ready)();
    // True once the caller is gone (see KEY_GONE); sticky.
    bool (*caller_gone)();
    // Told once the drop file is read: in a local call (0) standard input
    // is the sysop's keyboard and its function-key sequences become 0 +
    // scan code; in a remote call no caller byte may pose as a sysop key.
    void (*set_remote)(int remote);

    // --- The caller on a socket, for a host that relays the call over one
    // (`kesp --socket %Z`): connects to address, a port on 127.0.0.1 when
    // it is all digits, else the path of a Unix socket, and makes that
    // connection the caller's input and output for the rest of the call in
    // place of standard input and output.  Its end of stream or a reset is
    // a hang-up.  0 when connected; -1 when not, with file_error() saying
    // why.  Null in a table with no way to a socket.
    int (*socket_connect)(const char* address);

    // --- The sysop's local console: standard error when it is not the
    // caller's, and the console attached with `kesp --console`.
    void (*console_write)(const char* data, size_t len);
    // Opens the door to that console for a remote call, once the caller is
    // known; it then sees what the caller sees and its keys are the local
    // keyboard's (function keys as 0 + scan code).
    void (*console_listen)(int user_number, const char* handle);
    // The caller's time left in seconds as of now, for the list of calls.
    void (*console_time_left)(int64_t seconds);
    // `kesp --console`: the sysop's side of that console, run instead of a
    // call.  Lists the calls in progress and attaches to the one named by
    // how ('u' user number, 'n' node, 'p' process id) and number, or to
    // the only one when how is 0.  Returns the exit code.
    int (*console_client)(char how, long number);

    // --- The sysop's command line: complaints go to standard error, in
    // order with what was written before them.
    void (*error_write)(const char* data, size_t len);

    // --- Clock.  now() is the door's one time base, seconds since 1970;
    // file modification times use the same base.
    int64_t (*now)();
    // The same clock in milliseconds: now() is always now_ms() / 1000.
    int64_t (*now_ms)();
    void (*local_time)(int64_t t, LocalTime* out);
    // Milliseconds from an arbitrary start; never goes back.
    int64_t (*monotonic_ms)();
    void (*delay_ms)(int ms);  // flushes output first
    int (*random15)();         // 0..32767
    void (*seed_random)(unsigned seed);

    // --- Files.  A path that does not exist as given is resolved component
    // by component without regard to case, '\' counting as '/'.  New files
    // are created under the name given.  Handles are small integers >= 0;
    // every call returns -1 on failure.
    //
    // file_open opens regular files only, and never blocks: a FIFO, a
    // device, a socket or a directory at path fails as a missing file does.
    // A text append (FILE_APPEND_TEXT) is written whole or not at all.
    int (*file_open)(const char* path, int mode);
    long (*file_read)(int h, void* buf, size_t n);
    long (*file_write)(int h, const void* buf, size_t n);
    long (*file_seek)(int h, long offset);  // from the start; returns offset
    long (*file_length)(int h);
    int64_t (*file_mtime)(int h);
    int (*file_close)(int h);
    // Shared advisory lock for one read, waiting at most timeout_ms for a
    // writer's exclusive lock; 0 when locked, -1 when not (read anyway).
    int (*file_lock_shared)(int h, int timeout_ms);
    // Exclusive advisory lock for a write, waiting at most timeout_ms for
    // the readers and writers before it; 0 when locked, -1 when not.
    int (*file_lock_exclusive)(int h, int timeout_ms);
    int (*file_unlock)(int h);
    // Whether the open file h is still the one that path names: a save
    // that renames a new file in leaves an earlier open on the old one.
    bool (*file_is_current)(int h, const char* path);
    // A new file beside path (same directory), under a name no other
    // process holds: created exclusively, never through a link, opened
    // binary for writing and held under an exclusive lock until it is
    // closed (rename it before closing it).  Its name goes to name (size
    // bytes); -1 when none can be made.
    int (*file_create_unique)(const char* path, char* name, size_t size);
    // Removes what stands beside path under such a name and is not held:
    // the files of saves that were killed before they finished (a link
    // there is removed, not followed).  The number removed, or -1 when the
    // directory cannot be read.
    int (*file_remove_unique)(const char* path);
    // Flushes the file's data to the disk; 0, or -1.
    int (*file_sync)(int h);
    int (*file_rename)(const char* from, const char* to);
    int (*file_remove)(const char* path);
    bool (*file_exists)(const char* path);
    // The name on disk that path resolves to, as file_open would find it
    // (case, '\\'), copied into out; 0, or -1 when nothing matches or out
    // is too small.
    int (*file_resolve)(const char* path, char* out, size_t size);
    // Whether this process may write path, asked without touching it: the
    // file itself when it exists, else the directory it would be made in.
    bool (*file_writable)(const char* path);
    // The system's words for why the last file operation failed, with the
    // error's name ("Permission denied (EACCES)"); meaningful only right
    // after an operation above has failed.
    const char* (*file_error)();
    // The absolute name, without links, of what path resolves to (the
    // current directory for "."); 0, or -1 when it is missing or out is
    // too small.
    int (*file_real_path)(const char* path, char* out, size_t size);
    // The program a shell runs for command: a name with a '/' as it
    // stands, a bare name looked for along the search path.  Its path goes
    // to out; 0 when it is a file this process may execute, 1 when it is
    // there but may not be executed, -1 when there is none.
    int (*command_resolve)(const char* command, char* out, size_t size);

    // --- PC serial hardware, carried onto whatever stands in for it.
    uint8_t (*port_in)(uint16_t port);
    void (*port_out)(uint16_t port, uint8_t value);
    // BIOS data area word 0x40:0 (index 0, COM1) or 0x40:2 (index 1, COM2).
    uint16_t (*bios_com_base)(int index);
    void (*interrupts_off)();
    void (*interrupts_on)();

    // --- Memory: a zero-filled block for the door's heap tables, or
    // nullptr when none can be had (free it with std::free).  Null in a
    // table means std::calloc.
    void* (*alloc_zeroed)(size_t size);

    // --- The system the door runs on, as the sysop's reports name it
    // ("Linux", "Windows"): the hosts of the two differ in what serves a
    // call best.
    const char* system_name;

    // --- Program end: flush, restore the terminal, leave with the code.
    // Never returns (an attribute cannot say so on a pointer).
    void (*exit_program)(int code);
};

// The installed table.  main() and the test harness set it before door_main.
extern PlatformOps platform;

// The POSIX implementation (caller on stdin/stdout, console on stderr).
PlatformOps posix_platform();
// Called once by main() before a call: terminal modes, signals.
void posix_platform_start();
// Fills the serial-port operations of a POSIX table (serial_posix.cpp).
void posix_install_serial(PlatformOps* ops);

// Thin helpers so call sites read naturally.
inline void plat_write(const char* d, size_t n) { platform.write(d, n); }
inline void plat_flush() { platform.flush(); }
inline int64_t plat_now() { return platform.now(); }
inline LocalTime plat_local_now() {
    LocalTime t{};
    platform.local_time(platform.now(), &t);
    return t;
}
[[noreturn]] inline void plat_exit(int code) {
    platform.exit_program(code);
    std::abort();  // not reached
}
