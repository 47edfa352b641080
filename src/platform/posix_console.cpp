// The door's end of the sysop's console (`kesp --console`): a UNIX-domain
// socket in the BBS root, named after the caller's user number and the
// door's pid, open only to the door's own user and root.
//
// A connection first says what it wants in one byte: '?' asks for the
// call's line in the list of calls, '@' attaches.  The door answers an
// attach with "OK" or "NO <why>" on a line of its own; after "OK" the
// console gets a replay of the current screen and then everything the
// caller is sent and the console text, and whatever the sysop types is the
// local keyboard of a DOS board (function keys become 0 + scan code).
//
// Nothing here may hold the caller up: every descriptor is non-blocking,
// its readiness is asked in the one poll() of posix_term.cpp, and a console
// that stops reading loses output past a bounded buffer, with a notice.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/key_decoder.h"
#include "platform/posix_internal.h"

namespace {

constexpr size_t kConsoleBufferBytes = 64 * 1024;
constexpr size_t kReplayBytes = 4096;
constexpr int64_t kHelloWaitMs = 2000;   // a connection says what it wants within this
constexpr int64_t kFarewellWaitMs = 500; // the console's last bytes at the door's exit
constexpr char kMissedNotice[] = "\r\n[kesp: this console fell behind; some of the call's output was missed]\r\n";
constexpr char kClearScreen[] = "\x1b[2J";

struct ConsoleState {
    int listen_fd = -1;
    // The call, for the list.
    int user_number = 0;
    std::string handle;
    int64_t since = 0;          // calendar seconds
    int64_t left_seconds = 0;   // as last told ...
    int64_t left_told_ms = 0;   // ... at this monotonic time
    // A connection that has not yet said what it wants.
    int pending_fd = -1;
    int64_t pending_until = 0;
    // The attached console.
    int peer_fd = -1;
    KeyDecoder keys{};
    int64_t escape_until = 0;
    std::string out;  // waiting to be sent, at most kConsoleBufferBytes
    bool missed = false;
    // The caller's latest output, replayed on attach.
    std::string recent;
    // Where each descriptor stands in the current poll set, or -1.
    int listen_at = -1, pending_at = -1, peer_at = -1;
};
ConsoleState console;

// Read by the fatal-signal handler: kept apart and fixed in size.
char socket_path[sizeof(sockaddr_un{}.sun_path)];
volatile sig_atomic_t socket_made = 0;

void close_fd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

void send_now(int fd, const char* data, size_t len) {
    if (send(fd, data, len, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
    }
}

// --- Output to the attached console.

void detach() {
    close_fd(&console.peer_fd);
    console.out.clear();
    console.missed = false;
}

// Sends what the socket takes now; the rest waits for the next poll.
void flush_console() {
    while (console.peer_fd >= 0) {
        if (console.out.empty()) {
            if (!console.missed) return;
            // Everything from before the gap is out: say so, then go on.
            console.missed = false;
            console.out.assign(kMissedNotice, sizeof kMissedNotice - 1);
        }
        const ssize_t r = send(console.peer_fd, console.out.data(), console.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r > 0) {
            console.out.erase(0, static_cast<size_t>(r));
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        detach();  // the console went away
    }
}

void queue_for_console(const char* data, size_t len) {
    if (console.peer_fd < 0 || len == 0) return;
    if (!console.missed && console.out.size() + len <= kConsoleBufferBytes)
        console.out.append(data, len);
    else
        console.missed = true;  // dropped until the console has caught up
    flush_console();
}

void remember_output(const char* data, size_t len) {
    console.recent.append(data, len);
    if (console.recent.size() > 2 * kReplayBytes) console.recent.erase(0, console.recent.size() - kReplayBytes);
}

// The current screen as far as it is remembered: from its last clear.
std::string replay_text() {
    size_t from = console.recent.size() > kReplayBytes ? console.recent.size() - kReplayBytes : 0;
    const size_t clear = console.recent.rfind(kClearScreen);
    if (clear != std::string::npos && clear >= from) from = clear;
    return console.recent.substr(from);
}

// --- Connections.

int64_t time_left_now() {
    const int64_t gone = (posix_monotonic_ms() - console.left_told_ms) / 1000;
    return console.left_seconds - gone;
}

// The handle is the host's text: nothing in it may act on the sysop's terminal.
std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

void answer_listing(int fd) {
    char line[160];
    const int n = std::snprintf(line, sizeof line, "CALL %d %lld %lld %s\n", console.user_number,
                                static_cast<long long>(time_left_now()), static_cast<long long>(console.since),
                                printable(console.handle).c_str());
    if (n > 0) send_now(fd, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

void attach(int fd) {
    if (console.peer_fd >= 0) {
        static const char busy[] = "NO another console is attached to this call\n";
        send_now(fd, busy, sizeof busy - 1);
        close(fd);
        return;
    }
    console.peer_fd = fd;
    console.out = "OK\n" + replay_text();
    console.missed = false;
    key_decoder_reset(&console.keys, true);
    flush_console();
}

void feed_console_keys(const unsigned char* bytes, size_t n, KeyQueue* q, int64_t now) {
    key_decoder_feed(&console.keys, q, bytes, n);
    if (key_decoder_holding(&console.keys)) console.escape_until = now + kEscapeWaitMs;
}

// Only the door's own user and root may watch a call.
bool peer_allowed(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (cred.uid == geteuid() || cred.uid == 0) return true;
    char note[96];
    const int n = std::snprintf(note, sizeof note, "Console refused: uid %u (pid %d) may not watch this call.\r\n",
                                static_cast<unsigned>(cred.uid), static_cast<int>(cred.pid));
    if (n > 0) posix_console_write(note, static_cast<size_t>(n));
    return false;
}

void accept_connection(int64_t now) {
    const int fd = accept4(console.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!peer_allowed(fd)) {
        static const char no[] = "NO this call is not yours to watch\n";
        send_now(fd, no, sizeof no - 1);
        close(fd);
        return;
    }
    console.pending_fd = fd;
    console.pending_until = now + kHelloWaitMs;
}

void read_hello(KeyQueue* q, int64_t now) {
    unsigned char buf[128];
    const ssize_t r = read(console.pending_fd, buf, sizeof buf);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
    const int fd = console.pending_fd;
    console.pending_fd = -1;
    if (r > 0 && buf[0] == '@') {
        attach(fd);
        if (console.peer_fd == fd && r > 1) feed_console_keys(buf + 1, static_cast<size_t>(r - 1), q, now);
        return;
    }
    if (r > 0 && buf[0] == '?') answer_listing(fd);
    close(fd);
}

void read_console(KeyQueue* q, int64_t now) {
    unsigned char buf[128];
    const ssize_t r = read(console.peer_fd, buf, sizeof buf);
    if (r > 0) {
        feed_console_keys(buf, static_cast<size_t>(r), q, now);
        return;
    }
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
    detach();  // the sysop detached; the call goes on
}

// --- The socket file.

bool is_console_socket_name(const char* name) {
    const size_t len = std::strlen(name);
    return len > 10 && std::strncmp(name, "kesp-", 5) == 0 && std::strcmp(name + len - 5, ".sock") == 0;
}

bool fill_address(sockaddr_un* a, const char* path) {
    *a = sockaddr_un{};
    a->sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof a->sun_path) return false;
    std::strcpy(a->sun_path, path);
    return true;
}

// A console socket of ours that nobody listens on is a door's that was
// killed before it could remove it.
void remove_stale_sockets() {
    DIR* d = opendir(".");
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
        struct stat st {};
        sockaddr_un a;
        if (!is_console_socket_name(e->d_name) || lstat(e->d_name, &st) != 0) continue;
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || !fill_address(&a, e->d_name)) continue;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == ECONNREFUSED) unlink(e->d_name);
        close(fd);
    }
    closedir(d);
}

// Made with a umask that leaves the owner alone, so the socket is never
// reachable by others, not even for a moment.
int make_listener(const char* path) {
    sockaddr_un a;
    if (!fill_address(&a, path)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const mode_t before = umask(0177);
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    umask(before);
    if (bound != 0 || listen(fd, 4) != 0) {
        if (bound == 0) unlink(path);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void posix_console_listen(int user_number, const char* handle) {
    if (console.listen_fd >= 0) return;
    console.user_number = user_number;
    console.handle = handle != nullptr ? handle : "";
    console.since = posix_now();
    remove_stale_sockets();
    std::snprintf(socket_path, sizeof socket_path, "kesp-%d-%d.sock", user_number, static_cast<int>(getpid()));
    console.listen_fd = make_listener(socket_path);
    socket_made = console.listen_fd >= 0;
}

void posix_console_time_left(int64_t seconds) {
    console.left_seconds = seconds;
    console.left_told_ms = posix_monotonic_ms();
}

void console_poll_add(struct pollfd* fds, size_t* n, int64_t* wake_at) {
    console.listen_at = console.pending_at = console.peer_at = -1;
    if (console.pending_fd >= 0) {
        console.pending_at = static_cast<int>(*n);
        fds[(*n)++] = pollfd{console.pending_fd, POLLIN, 0};
        *wake_at = *wake_at < 0 || console.pending_until < *wake_at ? console.pending_until : *wake_at;
    } else if (console.listen_fd >= 0) {
        console.listen_at = static_cast<int>(*n);
        fds[(*n)++] = pollfd{console.listen_fd, POLLIN, 0};
    }
    if (console.peer_fd >= 0) {
        console.peer_at = static_cast<int>(*n);
        const short events = static_cast<short>(POLLIN | (console.out.empty() && !console.missed ? 0 : POLLOUT));
        fds[(*n)++] = pollfd{console.peer_fd, events, 0};
        if (key_decoder_holding(&console.keys))
            *wake_at = *wake_at < 0 || console.escape_until < *wake_at ? console.escape_until : *wake_at;
    }
}

void console_poll_done(const struct pollfd* fds, KeyQueue* q, int64_t now) {
    if (console.peer_at >= 0 && console.peer_fd >= 0) {
        const short ev = fds[console.peer_at].revents;
        if (ev & POLLOUT) flush_console();
        if (console.peer_fd >= 0 && (ev & (POLLIN | POLLHUP | POLLERR))) read_console(q, now);
    }
    if (console.pending_at >= 0 && console.pending_fd >= 0) {
        if (fds[console.pending_at].revents) read_hello(q, now);
    }
    if (console.pending_fd >= 0 && now >= console.pending_until) close_fd(&console.pending_fd);
    if (console.listen_at >= 0 && fds[console.listen_at].revents) accept_connection(now);
}

void console_expire(KeyQueue* q, int64_t now) {
    if (key_decoder_holding(&console.keys) && now >= console.escape_until) key_decoder_expire(&console.keys, q);
}

void console_caller_output(const char* data, size_t len) {
    if (console.listen_fd < 0) return;
    remember_output(data, len);
    queue_for_console(data, len);
}

void console_text(const char* data, size_t len) { queue_for_console(data, len); }

bool console_attached() { return console.peer_fd >= 0; }

void console_close() {
    const int64_t until = posix_monotonic_ms() + kFarewellWaitMs;
    while (console.peer_fd >= 0 && !console.out.empty()) {
        struct pollfd p {console.peer_fd, POLLOUT, 0};
        const int64_t left = until - posix_monotonic_ms();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        flush_console();
    }
    detach();
    close_fd(&console.pending_fd);
    close_fd(&console.listen_fd);
    console_remove_socket();
}

void console_remove_socket() {
    if (!socket_made) return;
    socket_made = 0;
    unlink(socket_path);
}

void reset_posix_console() {
    console_close();
    console = ConsoleState{};
}
