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

#include "platform/local_time.h"

// Room for the longest path the system takes, its terminator included:
// directories and file names from the host are kept whole up to this.
// Windows takes paths far longer than its MAX_PATH of old (260) through
// its wide-character calls: the door keeps them as on Linux.
#if defined(PATH_MAX) && !defined(_WIN32)
constexpr size_t PATH_BYTES = PATH_MAX;
#else
constexpr size_t PATH_BYTES = 4096;
#endif


// Results of read_key besides a key byte 0..255.
enum : int {
    KEY_TIMEOUT = -1,  // nothing arrived before the timeout
    KEY_GONE = -2,     // no more keys: the input ended, or the caller hung up
    // A terminal's arrow, function or editing key: its whole escape
    // sequence as one key that stands for no character.
    KEY_SEQUENCE = 256,
};

// Results of console_client that the sysop's option words itself.
enum : int { CONSOLE_NO_CALL = 3, CONSOLE_OTHERS_CALL = 4 };

// Modes of file_open.
enum FileMode : int {
    FILE_READ = 0,         // read only, binary
    FILE_READ_TEXT = 1,    // read only; CR LF reads as LF
    FILE_CREATE = 2,       // write, created or truncated, binary
    FILE_UPDATE = 3,       // read and write, must exist, not truncated, binary
    FILE_APPEND_TEXT = 4,  // append, created if missing; LF is written as CR LF
    FILE_CREATE_RW = 5,    // read and write, created or truncated, binary
    FILE_READ_OWN = 6,     // FILE_READ of a file of the door's own (below)
    FILE_UPDATE_OWN = 7,   // FILE_UPDATE of a file of the door's own
};

// What stands at a name itself, a link there not followed (file_kind).
enum FileKind : int {
    FILE_KIND_NONE = 0,   // nothing
    FILE_KIND_OWN = 1,    // a regular file with one link: what the own modes open
    FILE_KIND_LINK = 2,   // a symbolic link or reparse point, or a file with other names
    FILE_KIND_OTHER = 3,  // a directory, FIFO, device or socket, or what cannot be looked at
};

// Every sleep of the door happens in the platform's one wait, which hears
// all that may need the door at once (the caller's keys and the end of the
// call, the local keyboard, the attached console, the output taking bytes
// again): read_key, delay_ms, a write that waits for room, the lock waits
// and the last output at the program's end.  Its timeouts and deadlines
// are all measured on monotonic_ms, never on the calendar clock.
// The sysop's command line as the system's option parser reads it (GNU
// habits: an unambiguous prefix of a long option, --opt=value, "--" ending
// the options, the first other argument ending them too).
enum OptionValue : int { OPTION_NO_VALUE, OPTION_REQUIRED_VALUE, OPTION_OPTIONAL_VALUE };
struct LongOption {
    const char* name;  // with its leading "--"
    char short_name;   // a one-letter form, or 0
    OptionValue value;
};
// Results of next_option besides the index of the option found.
enum : int {
    OPTION_END = -1,      // no more options: argv[next] on are operands
    OPTION_REFUSED = -2,  // argv[bad_at] names no one option, or takes no value
    OPTION_NO_VALUE_GIVEN = -3,  // the option at argv[bad_at] needs a value
};
// One pass over argv; zero it before the first call.  `next` may be moved
// on between calls, past a value the caller took itself.
struct OptionScan {
    int next;          // the argument the next call reads
    const char* value; // the value of the option found, or nullptr
    int bad_at;        // the argument of a refused option
    char bad_short;    // a refused one-letter option, or 0
    bool started;
};

struct PlatformOps {
    // --- Caller output: buffered (a few KiB at most), never translated,
    // and sent when the buffer is full, at every key wait and delay, and
    // when flushed.  A caller who hangs up or stops reading while a write
    // waits ends it: the rest is dropped and caller_gone() says so.
    void (*write)(const char* data, size_t len);
    void (*flush)();
    // The system's error of the first write of that output that failed
    // (ENOSPC for a full disk), 0 when none has, -1 when one failed
    // without an error to tell (the caller's side stopped taking bytes).
    int (*output_error)();

    // --- Key input: the merged stream of the caller and the sysop's local
    // keyboard.  Waits up to timeout_ms (negative: forever) in the one wait,
    // without spinning, flushing output first.  A local function key
    // arrives as the byte 0 and then its scan code (F7 65, F8 66, F10 68,
    // ...); a caller's 0 byte never arrives; any other key sequence arrives
    // as KEY_SEQUENCE.  Returns 0..255, KEY_SEQUENCE, KEY_TIMEOUT or KEY_GONE.
    int (*read_key)(int timeout_ms);
    // Whether read_key(0) would answer at once (a key, or KEY_GONE), asked
    // without flushing output and without sleeping: cheap enough to ask
    // between the characters of long output.
    bool (*key_ready)();
    // True once the caller has hung up (SIGHUP, a failed read or write, the
    // output closed); sticky.  The end of the caller's input alone is not
    // that: it is told by read_key's KEY_GONE, while what is written until
    // then still goes to an output that takes it.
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
    // caller's, and the console attached with `kesp --console`.  The
    // sysop's text never holds the call up for long: what standard error
    // will not take within a second, waited for in the one wait, is dropped.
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
    // the only one when how is 0.  Returns the exit code, or, with nothing
    // said, CONSOLE_NO_CALL when no call is in progress here and
    // CONSOLE_OTHERS_CALL when the only calls are another user's.
    int (*console_client)(char how, long number);

    // --- The sysop's command line: complaints go to standard error, in
    // order with what was written before them.
    void (*error_write)(const char* data, size_t len);

    // --- Clock.  now() is the calendar, seconds since 1970, for dates and
    // times of day; file modification times use the same base.  It may be
    // set forward or back while the door runs, so nothing is timed on it.
    int64_t (*now)();
    // The same clock in milliseconds: now() is always now_ms() / 1000.
    int64_t (*now_ms)();
    void (*local_time)(int64_t t, LocalTime* out);
    // Milliseconds from an arbitrary start; never goes back, and does not
    // move when the calendar clock is set.  Every timeout, delay and
    // deadline of the door is measured on it.
    int64_t (*monotonic_ms)();
    // Sleeps ms milliseconds in the one wait, flushing output first.  Keys
    // that come meanwhile are kept for read_key and a hang-up is noted for
    // caller_gone; neither cuts the delay short.
    void (*delay_ms)(int ms);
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
    // A file of the door's own (FILE_READ_OWN, FILE_UPDATE_OWN) opens only
    // when the name itself is a regular file with one link: never through
    // a symbolic link at the name (on Windows: no reparse point, opened
    // with FILE_FLAG_OPEN_REPARSE_POINT), and not when the file has other
    // names (one link, as GetFileInformationByHandle counts them).
    // Anything else there fails as a missing file does.
    int (*file_open)(const char* path, int mode);
    long (*file_read)(int h, void* buf, size_t n);
    long (*file_write)(int h, const void* buf, size_t n);
    long (*file_seek)(int h, long offset);  // from the start; returns offset
    long (*file_length)(int h);
    int64_t (*file_mtime)(int h);
    int (*file_close)(int h);
    // Shared advisory lock for one read, waiting at most timeout_ms for a
    // writer's exclusive lock; 0 when locked, -1 when not (read anyway).
    // Both lock waits sleep in the one wait as delay_ms does (where the
    // system's lock cannot time out, it is tried again until the timeout).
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
    // Gives the new file to (from file_create_unique) the permissions of
    // the open file from, or 0644 (rw-r--r--) when from is -1: a saved
    // file keeps the mode the sysop gave it.  On a system without such
    // bits it does nothing.  0, or -1.
    int (*file_take_mode)(int to, int from);
    // What stands at path itself (FileKind), resolved as file_open
    // resolves it but a link at the last name not followed: a save of the
    // door's own file may replace a link, never write through it.
    int (*file_kind)(const char* path);
    // Replaces what stands at to, itself (a link there is replaced, not
    // followed).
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
    // The name of the user this process runs as (its number when the
    // system has no name for it).
    const char* (*user_name)();
    // The name of the owner of what path resolves to (the directory it
    // would be made in, when it is not there); 0, or -1.
    int (*file_owner)(const char* path, char* out, size_t size);
    // The next option of argv by the table of count options (see
    // OptionScan): its index, or OPTION_END, OPTION_REFUSED or
    // OPTION_NO_VALUE_GIVEN.  A value of an optional one comes only with
    // '=' (--opt=value); what follows it is the caller's to take.
    int (*next_option)(int argc, char** argv, const LongOption* table, int count, OptionScan* scan);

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

    // --- Program end: flush, give the last output a moment in the one
    // wait (under two seconds) to be taken by a slow relay or an attached
    // console, restore the terminal, leave with the code.  Never returns
    // (an attribute cannot say so on a pointer).
    void (*exit_program)(int code);
};

// The installed table.  main() and the test harness set it before door_main.
extern PlatformOps platform;

// The table of the system the door is built for (posix_platform.cpp or
// win_platform.cpp), and its start before a call: terminal or console
// modes, signals or console events.
PlatformOps native_platform();
void native_platform_start();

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
