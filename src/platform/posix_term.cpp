// The caller's terminal on POSIX: standard output (buffered, never
// translated), standard input (raw while the door runs, restored on every
// way out), the sysop's local keyboard and console, hang-up detection and
// the end of the program.
//
// Every wait sleeps in poll() on the input descriptors and a self-pipe
// that the SIGHUP handler writes to, so no signal is lost between a check
// and the sleep.
//
// The local keyboard: in a local call standard input is the sysop's
// keyboard and its function-key sequences are decoded.  In a remote call
// standard input is the caller, whose bytes pass as they are (so none can
// pose as a sysop key); the local keyboard is then the controlling
// terminal, read only while the door is in its foreground process group.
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

struct SavedModes {
    int fd = -1;
    bool saved = false;
    struct termios modes {};
};

struct TermState {
    // Output.
    char out[kOutputBufferBytes];
    size_t out_len = 0;
    bool output_dead = false;  // a write failed: the caller is gone
    // The call.
    int remote = 1;  // until told otherwise no caller byte is a sysop key
    bool gone = false;
    bool stdin_closed = false;
    KeyQueue keys{};
    KeyDecoder stdin_keys{};  // local call: standard input is the keyboard
    int64_t stdin_escape_until = 0;
    // The local keyboard of a remote call.
    int tty_fd = -1;
    KeyDecoder tty_keys{};
    int64_t tty_escape_until = 0;
    SavedModes tty_modes;
};
TermState term;

// Touched by signal handlers: kept apart from the record above.
SavedModes stdin_modes;
int signal_pipe[2] = {-1, -1};
volatile sig_atomic_t hangup_seen = 0;
bool started = false;

// --- Terminal modes.

void make_raw(struct termios* t) {
    t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t->c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t->c_cflag |= CS8;
    t->c_cc[VMIN] = 1;
    t->c_cc[VTIME] = 0;
}

void enter_raw(SavedModes* m, int fd) {
    struct termios t {};
    if (m->saved || tcgetattr(fd, &t) != 0) return;
    m->fd = fd;
    m->modes = t;
    m->saved = true;
    make_raw(&t);
    tcsetattr(fd, TCSANOW, &t);
}

// Async-signal-safe: called from the fatal-signal handler too.  A door
// that was put in the background may still restore the modes it changed.
void restore_modes(SavedModes* m) {
    if (!m->saved) return;
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &old);
    tcsetattr(m->fd, TCSANOW, &m->modes);
    sigaction(SIGTTOU, &old, nullptr);
}

void restore_all_modes() {
    restore_modes(&stdin_modes);
    restore_modes(&term.tty_modes);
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
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        if (kFatalSignals[i] == sig) sigaction(sig, &fatal_before[i], nullptr);
    const bool from_kernel = info != nullptr && info->si_code > 0;
    if (!(is_fault(sig) && from_kernel)) raise(sig);
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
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
    restore_all_modes();
}

// --- Output.

void mark_gone() { term.gone = true; }

bool write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        const ssize_t r = write(fd, data, len);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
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

// --- Input.

bool foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void close_local_keyboard() {
    if (term.tty_fd < 0) return;
    restore_modes(&term.tty_modes);
    term.tty_modes = SavedModes{};
    close(term.tty_fd);
    term.tty_fd = -1;
    key_decoder_reset(&term.tty_keys);
}

// The controlling terminal, when the door has one besides standard input.
void open_local_keyboard() {
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat tty {}, in {};
    if (fstat(fd, &tty) != 0 || (fstat(0, &in) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == tty.st_rdev)) {
        close(fd);
        return;
    }
    term.tty_fd = fd;
}

void take_caller_bytes(const unsigned char* b, size_t n, int64_t now) {
    if (term.remote) {
        for (size_t i = 0; i < n; ++i)
            if (b[i] != 0) key_queue_push(&term.keys, b[i]);
        return;
    }
    key_decoder_feed(&term.stdin_keys, &term.keys, b, n);
    if (key_decoder_holding(&term.stdin_keys)) term.stdin_escape_until = now + kEscapeWaitMs;
}

void read_stdin(int64_t now) {
    unsigned char buf[kReadChunk];
    const ssize_t r = read(0, buf, sizeof buf);
    if (r > 0) {
        take_caller_bytes(buf, static_cast<size_t>(r), now);
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        term.stdin_closed = true;
        mark_gone();
    }
}

void read_tty(int64_t now) {
    unsigned char buf[kReadChunk];
    const ssize_t r = read(term.tty_fd, buf, sizeof buf);
    if (r > 0) {
        key_decoder_feed(&term.tty_keys, &term.keys, buf, static_cast<size_t>(r));
        if (key_decoder_holding(&term.tty_keys)) term.tty_escape_until = now + kEscapeWaitMs;
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close_local_keyboard();
    }
}

void drain_signal_pipe() {
    char b[16];
    while (read(signal_pipe[0], b, sizeof b) > 0) {
    }
}

// Lets held escape sequences go once their wait has run out.
void expire_escapes(int64_t now) {
    if (key_decoder_holding(&term.stdin_keys) && now >= term.stdin_escape_until)
        key_decoder_expire(&term.stdin_keys, &term.keys);
    if (key_decoder_holding(&term.tty_keys) && now >= term.tty_escape_until)
        key_decoder_expire(&term.tty_keys, &term.keys);
}

int64_t earliest(int64_t a, int64_t b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

// One sleep in poll() until input, a signal, or the wake time (-1: none).
void wait_for_input(int64_t wake_at) {
    struct pollfd fds[3];
    nfds_t n = 0;
    int in_at = -1, tty_at = -1, sig_at = -1;
    if (!term.stdin_closed) {
        fds[n] = pollfd{0, POLLIN, 0};
        in_at = static_cast<int>(n++);
    }
    if (term.tty_fd >= 0) {
        if (foreground(term.tty_fd)) {
            enter_raw(&term.tty_modes, term.tty_fd);
            fds[n] = pollfd{term.tty_fd, POLLIN, 0};
            tty_at = static_cast<int>(n++);
        } else {
            wake_at = earliest(wake_at, posix_monotonic_ms() + kBackgroundRecheckMs);
        }
    }
    if (signal_pipe[0] >= 0) {
        fds[n] = pollfd{signal_pipe[0], POLLIN, 0};
        sig_at = static_cast<int>(n++);
    }
    if (key_decoder_holding(&term.stdin_keys)) wake_at = earliest(wake_at, term.stdin_escape_until);
    if (key_decoder_holding(&term.tty_keys)) wake_at = earliest(wake_at, term.tty_escape_until);

    if (n == 0 && wake_at < 0) {
        mark_gone();  // nothing left that could ever wake us
        return;
    }
    int timeout = -1;
    if (wake_at >= 0) {
        const int64_t left = wake_at - posix_monotonic_ms();
        timeout = left <= 0 ? 0 : (left > 3600000 ? 3600000 : static_cast<int>(left));
    }
    const int r = poll(fds, n, timeout);
    if (r <= 0) return;
    const int64_t now = posix_monotonic_ms();
    if (sig_at >= 0 && fds[sig_at].revents) drain_signal_pipe();
    if (in_at >= 0 && fds[in_at].revents) read_stdin(now);
    if (tty_at >= 0 && fds[tty_at].revents) read_tty(now);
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
    term.out_len = 0;
}

int posix_read_key(int timeout_ms) {
    posix_flush();
    const int64_t deadline = timeout_ms < 0 ? -1 : posix_monotonic_ms() + timeout_ms;
    for (;;) {
        if (hangup_seen) mark_gone();
        const int key = key_queue_pop(&term.keys);
        if (key >= 0) return key;
        if (term.gone) return KEY_GONE;
        wait_for_input(deadline);
        if (hangup_seen) mark_gone();
        const int64_t now = posix_monotonic_ms();
        expire_escapes(now);
        if (term.keys.count == 0 && !term.gone && deadline >= 0 && now >= deadline) return KEY_TIMEOUT;
    }
}

bool posix_caller_gone() {
    if (hangup_seen) mark_gone();
    return term.gone;
}

void posix_set_remote(int remote) {
    term.remote = remote ? 1 : 0;
    close_local_keyboard();
    if (term.remote) open_local_keyboard();
}

void posix_console_write(const char* data, size_t len) { write_all(2, data, len); }

void posix_exit_program(int code) {
    posix_flush();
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
    install(SIGHUP, on_hangup, SA_RESTART);
    install_fatal_handlers();
    if (isatty(0)) enter_raw(&stdin_modes, 0);
    std::atexit(at_exit_restore);
}

void reset_posix_term() {
    close_local_keyboard();
    term.out_len = 0;
    term.output_dead = false;
    term.remote = 1;
    term.gone = false;
    term.stdin_closed = false;
    key_queue_reset(&term.keys);
    key_decoder_reset(&term.stdin_keys);
    term.stdin_escape_until = 0;
    term.tty_escape_until = 0;
    hangup_seen = 0;
}
