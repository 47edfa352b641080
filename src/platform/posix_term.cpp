// The caller's terminal on POSIX: standard output (buffered, never
// translated), standard input (raw while the door runs, restored on every
// way out), the sysop's local keyboard and console, hang-up detection and
// the end of the program.
//
// Every wait sleeps in poll() on the input descriptors and a self-pipe
// that the SIGHUP handler writes to, so no signal is lost between a check
// and the sleep; a descriptor is read only when poll() said it has bytes.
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
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

struct KeySource {
    int fd = -1;
    KeyDecoder keys{};
    int64_t escape_until = 0;
};

struct TermState {
    // Output.
    char out[kOutputBufferBytes];
    size_t out_len = 0;
    bool output_dead = false;  // a write failed: the caller is gone
    int64_t backlog_bytes = 0;  // written lately, perhaps not yet relayed
    int64_t backlog_at_ms = 0;
    // The call.
    int remote = 1;  // until told otherwise no caller byte is a sysop key
    bool gone = false;
    bool stdin_closed = false;
    bool console_usable = false;  // standard error is not the caller's
    KeyQueue keys{};
    KeySource caller{0, {}, 0};
    KeySource local{};  // the sysop's own keyboard in a remote call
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

// --- Output.

void mark_gone() { term.gone = true; }

bool write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        const ssize_t r = write(fd, data, len);
        if (r < 0 && errno == EINTR) {
            if (hangup_seen) return false;
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (hangup_seen) return false;
            struct pollfd p {fd, POLLOUT, 0};
            poll(&p, 1, 1000);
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

// --- Input.

bool foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void close_local_keyboard() {
    if (term.local.fd < 0) return;
    restore_modes(&local_modes);
    close(term.local.fd);
    term.local = KeySource{};
}

// The controlling terminal, when it is not where the caller's bytes come from.
void open_local_keyboard() {
    if (stdin_is_controlling_terminal()) return;
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;  // no controlling terminal
    term.local.fd = fd;
    key_decoder_reset(&term.local.keys, true);
}

// Reads what poll() said is there; false when the source is finished.
bool read_source(KeySource* s, int64_t now) {
    unsigned char buf[kReadChunk];
    const ssize_t r = read(s->fd, buf, sizeof buf);
    if (r > 0) {
        key_decoder_feed(&s->keys, &term.keys, buf, static_cast<size_t>(r));
        if (key_decoder_holding(&s->keys)) s->escape_until = now + kEscapeWaitMs;
        return true;
    }
    return r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
}

void read_caller(int64_t now) {
    if (read_source(&term.caller, now)) return;
    term.stdin_closed = true;
    mark_gone();
}

// The door may be put in the background between poll() and the read; the
// read then fails (SIGTTIN ignored for it) instead of stopping the door,
// and the keyboard is looked at again once the door is in front.
void read_local(int64_t now) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTIN, &ignore, &old);
    const bool ok = read_source(&term.local, now);
    const int err = errno;
    sigaction(SIGTTIN, &old, nullptr);
    if (!ok && !(err == EIO && !foreground(term.local.fd))) close_local_keyboard();
}

void drain_signal_pipe() {
    char b[16];
    while (read(signal_pipe[0], b, sizeof b) > 0) {
    }
}

// Lets held escape sequences go once their wait has run out.
void expire_escapes(KeySource* s, int64_t now) {
    if (key_decoder_holding(&s->keys) && now >= s->escape_until) key_decoder_expire(&s->keys, &term.keys);
}

int64_t earliest(int64_t a, int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

int poll_timeout(int64_t wake_at) {
    if (wake_at < 0) return -1;
    const int64_t left = wake_at - posix_monotonic_ms();
    return left <= 0 ? 0 : (left > 3600000 ? 3600000 : static_cast<int>(left));
}

// One sleep in poll() until input, a signal, or the wake time (-1: none).
void wait_for_input(int64_t wake_at) {
    struct pollfd fds[3 + kConsolePollFds];
    size_t n = 0;
    int in_at = -1, local_at = -1, sig_at = -1;
    if (!term.stdin_closed) {
        fds[n] = pollfd{0, POLLIN, 0};
        in_at = static_cast<int>(n++);
    }
    if (term.local.fd >= 0) {
        if (foreground(term.local.fd)) {
            enter_raw(&local_modes, term.local.fd);
            fds[n] = pollfd{term.local.fd, POLLIN, 0};
            local_at = static_cast<int>(n++);
        } else {
            wake_at = earliest(wake_at, posix_monotonic_ms() + kBackgroundRecheckMs);
        }
    }
    if (signal_pipe[0] >= 0) {
        fds[n] = pollfd{signal_pipe[0], POLLIN, 0};
        sig_at = static_cast<int>(n++);
    }
    if (key_decoder_holding(&term.caller.keys)) wake_at = earliest(wake_at, term.caller.escape_until);
    if (key_decoder_holding(&term.local.keys)) wake_at = earliest(wake_at, term.local.escape_until);

    if (n == 0 && wake_at < 0) {
        mark_gone();  // nothing left that could ever wake us
        return;
    }
    console_poll_add(fds, &n, &wake_at);
    const int r = poll(fds, static_cast<nfds_t>(n), poll_timeout(wake_at));
    const int64_t now = posix_monotonic_ms();
    if (r < 0) return;
    if (sig_at >= 0 && fds[sig_at].revents) drain_signal_pipe();
    if (in_at >= 0 && fds[in_at].revents) read_caller(now);
    if (local_at >= 0 && fds[local_at].revents) read_local(now);
    // Console keys come after the caller's of the same wake-up, each
    // source decoded on its own, so no caller byte can join a sysop key.
    console_poll_done(fds, &term.keys, now);
}

bool check_hangup() {
    if (hangup_seen) mark_gone();
    return term.gone;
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
        wait_for_input(until);
        key_queue_reset(&term.keys);  // nobody is left to read them
    }
}

}  // namespace

void posix_write(const char* data, size_t len) {
    while (len > 0) {
        if (term.output_dead) return;
        size_t room = kOutputBufferBytes - term.out_len;
        const size_t n = len < room ? len : room;
        for (size_t i = 0; i < n; ++i) term.out[term.out_len + i] = data[i];
        term.out_len += n;
        data += n;
        len -= n;
        if (term.out_len == kOutputBufferBytes) posix_flush();
    }
}

void posix_flush() {
    if (term.out_len == 0) return;
    if (!term.output_dead && !write_all(1, term.out, term.out_len)) {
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
    for (;;) {
        check_hangup();
        const int key = key_queue_pop(&term.keys);
        if (key >= 0) return key;
        if (term.gone) return KEY_GONE;
        wait_for_input(deadline);
        check_hangup();
        const int64_t now = posix_monotonic_ms();
        expire_escapes(&term.caller, now);
        expire_escapes(&term.local, now);
        console_expire(&term.keys, now);
        if (term.keys.count == 0 && !term.gone && deadline >= 0 && now >= deadline) return KEY_TIMEOUT;
    }
}

bool posix_caller_gone() { return check_hangup(); }

void posix_set_remote(int remote) {
    term.remote = remote ? 1 : 0;
    key_decoder_reset(&term.caller.keys, !term.remote);
    close_local_keyboard();
    if (term.remote) open_local_keyboard();
}

void posix_console_write(const char* data, size_t len) {
    if (term.console_usable) write_all(2, data, len);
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
    signal(SIGPIPE, SIG_IGN);
    install_hangup_handler();
    install_fatal_handlers();
    // Under a host that gives the door one pty for everything, standard
    // error is the caller's screen: the sysop's console text must not go there.
    term.console_usable = !same_file(1, 2);
    if (isatty(0)) enter_raw(&stdin_modes, 0);
    std::atexit(at_exit_restore);
}

void reset_posix_term() {
    close_local_keyboard();
    reset_posix_console();
    term.out_len = 0;
    term.output_dead = false;
    term.backlog_bytes = 0;
    term.backlog_at_ms = 0;
    term.remote = 1;
    term.gone = false;
    term.stdin_closed = false;
    term.console_usable = !same_file(1, 2);
    key_queue_reset(&term.keys);
    term.caller = KeySource{0, {}, 0};
    key_decoder_reset(&term.caller.keys, false);
    hangup_seen = 0;
}
