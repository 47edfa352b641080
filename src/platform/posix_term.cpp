// The caller's terminal on POSIX: standard output (buffered, never
// translated), standard input (raw while the door runs, restored on every
// way out), the sysop's local keyboard and console, hang-up detection and
// the end of the program.
//
// Every wait is a turn of the one wait (posix_wait.cpp), whose sources
// here are the caller's input, the local keyboard, the caller's output and
// a self-pipe that the SIGHUP handler writes to, so no signal is lost
// between a check and the sleep; a descriptor is read only when poll()
// said it has bytes.
//
// Output waits in a buffer until a key wait, a full buffer or a flush the
// display asks for, and goes out through a descriptor that never blocks:
// a write the caller's side cannot take yet waits in the one wait, where
// the end of the caller's input ends it too (after a short grace).
//
// Input that ends after keys came from it is a caller who went: the call
// ends as at a hang-up (SIGHUP, a read error, the output closed), and
// nothing more is sent.  Input that never gave a key (a sysop's run with
// it from /dev/null) is no caller leaving: what the door writes until its
// first key wait still goes to an output that takes it, and that wait
// ends the call, so the screens up to there show whole.  While the door is busy
// (a long listing, a long pass over a file) it looks at its sources
// every few milliseconds without sleeping, so a key or a hang-up is
// noticed between characters without a system call for each.
//
// Keys: whatever the call, terminal key sequences are decoded and dropped
// whole, so an arrow is never a menu letter.  In a local call standard
// input is the sysop's keyboard and its function keys become 0 + scan
// code.  In a remote call standard input is the caller, none of whose
// bytes may pose as a sysop key.  The sysop then has a keyboard of their
// own only when the door's controlling terminal is another terminal than
// standard input (a host that relays the caller over a pipe); a host that
// starts the door on a pty of its own makes that pty both, and there is no
// local keyboard at all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/key_decoder.h"
#include "platform/posix_internal.h"

namespace {

constexpr size_t kReadChunk = 128;
// A background door looks again this often for the local keyboard.
constexpr int kBackgroundRecheckMs = 1000;

// A host that relays the door's terminal may stop reading it the moment
// the door exits.  Its pace is not known and nothing on our side of a pty
// tells what it has read, so the door lingers at the end as long as a slow
// relay takes for what was written lately: this many bytes a second, with
// a margin, and never longer than the cap.
constexpr int64_t kRelayBytesPerSecond = 16000;
constexpr int64_t kLingerMarginMs = 100;
constexpr int64_t kLingerCapMs = 1000;

// The modes of one terminal as the door found them.  `order` says when
// they were saved, so that terminals are given back in reverse order.
struct SavedModes {
    int fd = -1;
    int order = 0;  // 0: nothing saved
    struct termios modes {};
};

// How the door's output descriptor takes bytes.
enum class OutputKind {
    unknown,   // not yet looked at
    direct,    // never blocks: non-blocking, a file, or our own opening
    socket,    // each send asked not to block
    poll_first // blocking: written only after poll() says there is room
};

struct TermState {
    // Output.
    char out[kOutputBufferBytes];
    size_t out_len = 0;
    bool output_dead = false;  // a write failed: the caller is gone
    int output_errno = 0;      // why, when the system said
    int out_fd = 1;
    OutputKind out_kind = OutputKind::unknown;
    bool out_fd_ours = false;  // a second opening of standard output
    bool out_room = false;     // the last turn said the output takes bytes
    int64_t backlog_bytes = 0;  // written lately, perhaps not yet relayed
    int64_t backlog_at_ms = 0;
    // The call.
    int remote = 1;  // until told otherwise no caller byte is a sysop key
    bool gone = false;          // hung up: nothing more goes out
    bool input_ended = false;   // no more keys, the output may still be open
    bool keys_came = false;     // the caller's input gave a byte
    bool stdin_closed = false;
    bool console_usable = false;  // standard error is not the caller's
    int64_t looked_at_ms = -1;  // the last turn of the wait, looking or sleeping
    int64_t looked_at_coarse_ms = -1;  // the last look between characters
    // The sources of the one wait.  Standard input is the caller's only in
    // a call: a report of the sysop's options has no caller to lose.
    bool in_call = false;
    bool sources_added = false;
    KeySource caller;
    KeySource local;  // the sysop's own keyboard in a remote call: fd -1 when none
    int local_fd = -1;
    WaitSource output;
    WaitSource signals;
};
TermState term;

// Touched by signal handlers: kept apart from the record above.
SavedModes stdin_modes;
SavedModes local_modes;
int modes_saved = 0;
int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t hangup_seen = 0;
bool started = false;

// --- Terminal modes.

}  // namespace

void posix_make_raw(struct termios* t) {
    t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t->c_cflag |= CS8;
    // Hosts hand on odd tables (one leaves VMIN 18, VTIME 21): a read must
    // return the moment one byte is there.
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

namespace {

// Saves a terminal's modes once, before anything changes them.
void enter_raw(SavedModes* m, int fd) {
    struct termios t {};
    if (m->order != 0 || tcgetattr(fd, &t) != 0) return;
    m->fd = fd;
    m->modes = t;
    m->order = ++modes_saved;
    posix_make_raw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// Async-signal-safe: called from the fatal-signal handler too.  A door
// that was put in the background may still restore the modes it changed.
void restore_modes(SavedModes* m) {
    if (m->order == 0) return;
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &old);
    tcsetattr(m->fd, TCSANOW, &m->modes);
    sigaction(SIGTTOU, &old, nullptr);
    m->order = 0;
}

// Last saved, first given back.
void restore_all_modes() {
    SavedModes* first = stdin_modes.order > local_modes.order ? &stdin_modes : &local_modes;
    SavedModes* second = first == &stdin_modes ? &local_modes : &stdin_modes;
    restore_modes(first);
    restore_modes(second);
}

// --- Signals.

void on_hangup(int) {
    hangup_seen = 1;
    if (signal_pipe[1] >= 0) {
        const int saved = errno;
        const char b = 'h';
        if (write(signal_pipe[1], &b, 1) < 0) {
        }
        errno = saved;
    }
}

// The signals that end the program, and what was installed for each
// before us (a sanitizer's report, or the default end).
const int kFatalSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction fatal_before[sizeof kFatalSignals / sizeof kFatalSignals[0]];

bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// Gives the terminal back, then lets the signal end the program as it
// would have without us.  A real fault returns to its instruction, which
// faults again under the handler from before; a sent one is sent again.
void on_fatal(int sig, siginfo_t* info, void*) {
    restore_all_modes();
    console_remove_socket();
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        if (kFatalSignals[i] == sig) sigaction(sig, &fatal_before[i], nullptr);
    const bool from_kernel = info != nullptr && info->si_code > 0;
    if (!(is_fault(sig) && from_kernel)) raise(sig);
}

// No SA_RESTART: a hang-up interrupts whatever call it finds.
void install_hangup_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_hangup;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGHUP, &sa, nullptr);
}

// A signal the host told us to ignore stays ignored.
void install_fatal_handlers() {
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        struct sigaction& before = fatal_before[i];
        if (sigaction(kFatalSignals[i], nullptr, &before) != 0) continue;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_sigaction = on_fatal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
        sigaction(kFatalSignals[i], &sa, nullptr);
    }
}

void at_exit_restore() {
    posix_flush();
    console_close();
    restore_all_modes();
}

// --- Which descriptor is what.

// The same open file or device: two descriptors of one terminal count
// alike whichever name opened them.
bool same_file(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The kernel says whether fd 0 is this process's controlling terminal:
// tcgetpgrp() answers only for that one.  /dev/tty's own device number
// says nothing, since it names whatever terminal opens it.
bool stdin_is_controlling_terminal() { return isatty(0) && tcgetpgrp(0) >= 0; }

bool foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void mark_gone() { term.gone = true; }

bool check_hangup() {
    if (hangup_seen) mark_gone();
    return term.gone;
}

// --- The sources.

bool read_ok(ssize_t r) { return r > 0 || (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)); }

// Reads what poll() said is there; false when the source is finished.
// *got is what the read returned: 0 at an end of file.
bool read_keys(KeySource* s, int64_t now, ssize_t* got = nullptr) {
    unsigned char buf[kReadChunk];
    const ssize_t r = read(s->wait.fd, buf, sizeof buf);
    if (r > 0) key_source_feed(s, buf, static_cast<size_t>(r), now);
    if (got) *got = r;
    return read_ok(r);
}

// A terminal that hangs up reads as an end of file too; its output then
// reports the hang-up in the same turn (on_output).
void on_caller_keys(WaitSource* w, short, int64_t now) {
    ssize_t got = 0;
    const bool more = read_keys(&term.caller, now, &got);
    if (got > 0) term.keys_came = true;
    if (more) return;
    term.stdin_closed = true;
    w->fd = -1;
    term.input_ended = true;
    if (got != 0 || term.keys_came) mark_gone();
}

void close_local_keyboard() {
    if (term.local_fd < 0) return;
    restore_modes(&local_modes);
    close(term.local_fd);
    term.local_fd = -1;
    term.local.wait.fd = -1;
}

// The door may be put in the background between poll() and the read; the
// read then fails (SIGTTIN ignored for it) instead of stopping the door,
// and the keyboard is looked at again once the door is in front.
void on_local_keys(WaitSource*, short, int64_t now) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTIN, &ignore, &old);
    const bool ok = read_keys(&term.local, now);
    const int err = errno;
    sigaction(SIGTTIN, &old, nullptr);
    if (!ok && !(err == EIO && !foreground(term.local_fd))) close_local_keyboard();
}

// Heard only while the door is in front of its terminal; a background door
// looks again now and then.
void prepare_local_keys(WaitSource* w, int64_t now) {
    w->fd = -1;
    w->deadline = term.local.escape_until;
    if (term.local_fd < 0) return;
    if (foreground(term.local_fd)) {
        enter_raw(&local_modes, term.local_fd);
        w->fd = term.local_fd;
    } else {
        const int64_t recheck = now + kBackgroundRecheckMs;
        if (w->deadline < 0 || recheck < w->deadline) w->deadline = recheck;
    }
}

// The controlling terminal, when it is not where the caller's bytes come from.
void open_local_keyboard() {
    if (stdin_is_controlling_terminal()) return;
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;  // no controlling terminal
    term.local_fd = fd;
    key_decoder_reset(&term.local.decoder, true);
    term.local.escape_until = -1;
}

// The output is polled in every turn, for room only while a write waits:
// an error or a hang-up on it means the caller's side has closed it.
void on_output(WaitSource*, short revents, int64_t) {
    if (revents & POLLOUT) term.out_room = true;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        term.output_dead = true;
        mark_gone();
    }
}

void drain_signal_pipe(WaitSource* w, short, int64_t) {
    char b[16];
    while (read(w->fd, b, sizeof b) > 0) {
    }
}

// Added at the start (or at the first need), in the order a turn hears
// them: the signal pipe, the caller, the sysop's keyboard, the output.
// The console's come after them once it listens, so a caller's keys of a
// wake-up come before the sysop's.
void add_sources() {
    if (term.sources_added) return;
    term.sources_added = true;
    term.signals = WaitSource{};
    term.signals.fd = signal_pipe[0];
    term.signals.events = POLLIN;
    term.signals.on_ready = drain_signal_pipe;
    key_source_watch(&term.caller, term.in_call && !term.stdin_closed ? 0 : -1, on_caller_keys);
    key_source_watch(&term.local, -1, on_local_keys);
    term.local.wait.prepare = prepare_local_keys;
    term.output = WaitSource{};
    term.output.fd = term.out_fd;
    term.output.on_ready = on_output;
    wait_source_add(&term.signals);
    wait_source_add(&term.caller.wait);
    wait_source_add(&term.local.wait);
    wait_source_add(&term.output);
}

void remove_sources() {
    if (!term.sources_added) return;
    term.sources_added = false;
    wait_source_remove(&term.signals);
    wait_source_remove(&term.caller.wait);
    wait_source_remove(&term.local.wait);
    wait_source_remove(&term.output);
}

// One turn of the wait, up to `until` (-1: none).
void take_turn(int64_t until) {
    add_sources();
    if (!wait_turn(until)) mark_gone();  // nothing left that could ever wake us
    term.looked_at_ms = posix_monotonic_ms();
    check_hangup();
}

// While the door is busy: a look at every source without sleeping, at most
// once in this many milliseconds, so that keys, a hang-up and the console
// are heard between characters of long output at the cost of a few system
// calls a second.
constexpr int64_t kLookEveryMs = 10;

// Asked between characters: the coarse clock is the cheapest there is, and
// fine enough for a period of several of its ticks.
int64_t coarse_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void look_if_due() {
    if (term.gone) return;
    const int64_t now = coarse_ms();
    if (term.looked_at_coarse_ms >= 0 && now - term.looked_at_coarse_ms < kLookEveryMs) return;
    term.looked_at_coarse_ms = now;
    take_turn(posix_monotonic_ms());
}

// --- Output.

// A pipe or a terminal is opened a second time for the door alone, so that
// its writes can be made non-blocking without touching the flags of the
// descriptor it shares with the host.  A file never blocks; a socket is
// told so per send.  Anything else is written only when poll() says it
// has room, a buffer at a time (which a pipe always takes then).
void choose_output() {
    if (term.out_kind != OutputKind::unknown) return;
    term.out_fd = 1;
    term.out_kind = OutputKind::poll_first;
    struct stat st {};
    if (fstat(1, &st) != 0) return;
    const int flags = fcntl(1, F_GETFL);
    if (S_ISSOCK(st.st_mode)) {
        term.out_kind = OutputKind::socket;
    } else if (S_ISREG(st.st_mode) || (flags >= 0 && (flags & O_NONBLOCK))) {
        term.out_kind = OutputKind::direct;
    } else if (S_ISFIFO(st.st_mode) || isatty(1)) {
        const int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && same_file(fd, 1)) {
            term.out_fd = fd;
            term.out_fd_ours = true;
            term.out_kind = OutputKind::direct;
        } else if (fd >= 0) {
            close(fd);
        }
    } else if (S_ISCHR(st.st_mode)) {
        term.out_kind = OutputKind::direct;  // /dev/null and its kind
    }
    term.output.fd = term.out_fd;
}

void forget_output() {
    if (term.out_fd_ours) close(term.out_fd);
    term.out_fd = 1;
    term.out_fd_ours = false;
    term.out_kind = OutputKind::unknown;
    term.output.fd = term.out_fd;
}

// Once the caller's input has ended, an output that takes nothing for this
// long is given up: nobody is left who will read it.
constexpr int64_t kRoomAfterInputEndsMs = 250;

// Waits in the one wait until the output has room; false when the caller
// goes first (a hang-up, the output closed, or the input ended and the
// output taking nothing for a while).
bool wait_for_room() {
    term.output.events = POLLOUT;
    term.out_room = false;
    int64_t give_up = -1;
    while (!term.out_room && !term.output_dead && !term.gone) {
        if (term.input_ended) {
            const int64_t now = posix_monotonic_ms();
            if (give_up < 0) give_up = now + kRoomAfterInputEndsMs;
            if (now >= give_up) break;
        }
        take_turn(give_up);
    }
    term.output.events = 0;
    return term.out_room && !term.output_dead;
}

ssize_t write_some(const char* data, size_t len) {
    if (term.out_kind == OutputKind::socket) return send(term.out_fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(term.out_fd, data, len < kOutputBufferBytes ? len : kOutputBufferBytes);
}

// False when the caller is gone before all of it is out.
bool send_output(const char* data, size_t len) {
    choose_output();
    while (len > 0) {
        if (term.out_kind == OutputKind::poll_first && !wait_for_room()) return false;
        const ssize_t r = write_some(data, len);
        if (r > 0) {
            data += r;
            len -= static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) {
            if (check_hangup()) return false;
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_room()) return false;
            continue;
        }
        if (r < 0 && term.output_errno == 0) term.output_errno = errno;
        return false;
    }
    return true;
}

// The sysop's text is not worth holding the caller up for longer than this.
constexpr int64_t kConsoleRoomWaitMs = 1000;

void on_console_room(WaitSource* w, short, int64_t) { *static_cast<bool*>(w->data) = true; }

// Waits in the one wait until standard error takes bytes again, or the
// caller hangs up, or kConsoleRoomWaitMs have passed; true when it does.
// A handler of the wait cannot wait: its text is dropped.
bool wait_for_console_room() {
    if (wait_turn_running()) return false;
    bool room = false;
    WaitSource w{};
    w.fd = 2;
    w.events = POLLOUT;
    w.on_ready = on_console_room;
    w.data = &room;
    wait_source_add(&w);
    const int64_t until = posix_monotonic_ms() + kConsoleRoomWaitMs;
    while (!room && !hangup_seen && posix_monotonic_ms() < until) wait_turn(until);
    wait_source_remove(&w);
    return room && !hangup_seen;
}

// Standard error, for the sysop: a few lines now and then.
bool write_console(const char* data, size_t len) {
    while (len > 0) {
        const ssize_t r = write(2, data, len);
        if (r < 0 && errno == EINTR) {
            if (hangup_seen) return false;
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_console_room()) return false;
            continue;
        }
        if (r <= 0) return false;
        data += r;
        len -= static_cast<size_t>(r);
    }
    return true;
}

// What a relay of kRelayBytesPerSecond would still have to read.
int64_t backlog_now(int64_t now) {
    const int64_t drained = (now - term.backlog_at_ms) * kRelayBytesPerSecond / 1000;
    return term.backlog_bytes > drained ? term.backlog_bytes - drained : 0;
}

void note_written(size_t n) {
    const int64_t now = posix_monotonic_ms();
    term.backlog_bytes = backlog_now(now) + static_cast<int64_t>(n);
    term.backlog_at_ms = now;
}

// Gives a relay that stops reading when the door exits the time to read
// the door's last lines, unless the caller has gone already.
void linger_for_relay() {
    if (!term.remote || term.output_dead || !isatty(1)) return;
    const int64_t start = posix_monotonic_ms();
    const int64_t wait = backlog_now(start) * 1000 / kRelayBytesPerSecond;
    if (wait == 0) return;
    const int64_t until = start + (wait + kLingerMarginMs < kLingerCapMs ? wait + kLingerMarginMs : kLingerCapMs);
    while (!check_hangup() && posix_monotonic_ms() < until) {
        take_turn(until);
        key_queue_reset(&decoded_keys());  // nobody is left to read them
    }
}

}  // namespace

void posix_write(const char* data, size_t len) {
    while (len > 0) {
        if (term.output_dead) return;
        const size_t room = kOutputBufferBytes - term.out_len;
        const size_t n = len < room ? len : room;
        std::memcpy(term.out + term.out_len, data, n);
        term.out_len += n;
        data += n;
        len -= n;
        if (term.out_len == kOutputBufferBytes) posix_flush();
    }
}

int posix_output_error() { return term.output_errno != 0 ? term.output_errno : term.output_dead ? -1 : 0; }

void posix_flush() {
    if (term.out_len == 0) return;
    if (!term.output_dead && !send_output(term.out, term.out_len)) {
        term.output_dead = true;
        mark_gone();
    }
    if (!term.output_dead) note_written(term.out_len);
    console_caller_output(term.out, term.out_len);
    term.out_len = 0;
}

int posix_read_key(int timeout_ms) {
    posix_flush();
    const int64_t deadline = timeout_ms < 0 ? -1 : posix_monotonic_ms() + timeout_ms;
    KeyQueue& keys = decoded_keys();
    for (;;) {
        check_hangup();
        const int key = key_queue_pop(&keys);
        if (key >= 0) return key;
        if (term.gone || term.input_ended) return KEY_GONE;
        take_turn(deadline);
        if (keys.count == 0 && !term.gone && deadline >= 0 && term.looked_at_ms >= deadline) return KEY_TIMEOUT;
    }
}

bool posix_key_ready() {
    if (decoded_keys().count == 0 && !check_hangup()) look_if_due();
    return decoded_keys().count > 0 || term.gone;
}

bool posix_caller_gone() {
    if (!check_hangup()) look_if_due();
    return term.gone;
}

void posix_set_remote(int remote) {
    term.remote = remote ? 1 : 0;
    key_decoder_reset(&term.caller.decoder, !term.remote);
    close_local_keyboard();
    if (term.remote) open_local_keyboard();
}

void posix_console_write(const char* data, size_t len) {
    if (term.console_usable) write_console(data, len);
    console_text(data, len);
}

void posix_exit_program(int code) {
    posix_flush();
    linger_for_relay();
    console_close();
    restore_all_modes();
    std::exit(code);
}

void posix_term_start() {
    if (started) return;
    started = true;
    if (pipe(signal_pipe) == 0) {
        for (int fd : signal_pipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    } else {
        signal_pipe[0] = signal_pipe[1] = -1;
    }
    term.signals.fd = signal_pipe[0];
    signal(SIGPIPE, SIG_IGN);
    install_hangup_handler();
    install_fatal_handlers();
    // Under a host that gives the door one pty for everything, standard
    // error is the caller's screen: the sysop's console text must not go there.
    term.console_usable = !same_file(1, 2);
    if (isatty(0)) enter_raw(&stdin_modes, 0);
    term.in_call = true;
    remove_sources();
    add_sources();
    std::atexit(at_exit_restore);
}

// The socket takes the places of standard input and output, so that every
// path above (the wait, the output kinds, the hang-up) serves it as it
// serves a pipe; standard error stays the host's, for the sysop.
void posix_term_use_socket(int fd) {
    restore_modes(&stdin_modes);
    posix_flush();
    dup2(fd, 0);
    dup2(fd, 1);
    if (fd > 1) close(fd);
    forget_output();
    term.stdin_closed = false;
    term.console_usable = !same_file(1, 2);
    term.caller.wait.fd = term.in_call ? 0 : -1;
}

void reset_posix_term() {
    close_local_keyboard();
    reset_posix_console();
    remove_sources();
    forget_output();
    term.out_len = 0;
    term.output_dead = false;
    term.output_errno = 0;
    term.out_room = false;
    term.backlog_bytes = 0;
    term.backlog_at_ms = 0;
    term.remote = 1;
    term.gone = false;
    term.input_ended = false;
    term.keys_came = false;
    term.stdin_closed = false;
    term.console_usable = !same_file(1, 2);
    term.looked_at_ms = -1;
    term.looked_at_coarse_ms = -1;
    key_queue_reset(&decoded_keys());
    key_decoder_reset(&term.caller.decoder, false);
    term.caller.escape_until = -1;
    term.local.escape_until = -1;
    hangup_seen = 0;
    term.in_call = true;
    add_sources();
}
