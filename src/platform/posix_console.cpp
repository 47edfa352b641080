// The door's end of the sysop's console (`kesp --console`): a UNIX-domain
// socket in the BBS root, named after the caller's user number and the
// door's pid, open only to the door's own user and root.  What is said on
// it is in console_protocol.h.
//
// After an attach the console gets a replay of the current screen and then
// everything the caller is sent and the console text, and whatever the
// sysop types is the local keyboard of a DOS board (function keys become
// 0 + scan code).
//
// Nothing here may hold the caller up: every descriptor is non-blocking,
// each is a source of the one wait (the listener, a connection that has yet
// to say what it wants, the attached console), and a console that stops
// reading loses output past a bounded buffer, with a notice.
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

#include "platform/console_protocol.h"
#include "platform/posix_internal.h"

namespace {

constexpr size_t CONSOLE_BUFFER_BYTES = 64 * 1024;
constexpr int64_t HELLO_WAIT_MS = 2000;   // a connection says what it wants within this
constexpr int64_t FAREWELL_WAIT_MS = 500; // the console's last bytes at the door's exit
constexpr char MISSED_NOTICE[] = "\r\n[kesp: this console fell behind; some of the call's output was missed]\r\n";

struct ConsoleState {
    int listen_fd = -1;
    WaitSource listener;  // polls listen_fd while no connection is pending
    // A connection that has not yet said what it wants; its deadline is
    // the end of its time to say it.
    WaitSource pending;
    // The call, for the list.
    int user_number = 0;
    std::string handle;
    int64_t since = 0;          // calendar seconds
    int64_t left_seconds = 0;   // as last told ...
    int64_t left_told_ms = 0;   // ... at this monotonic time
    // The attached console: its keys, and what waits to be sent to it.
    KeySource peer;
    std::string out;  // at most CONSOLE_BUFFER_BYTES
    bool missed = false;
    // The caller's latest output, replayed on attach.
    std::string recent;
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

void refuse(int fd, const char* why) {
    char line[CONSOLE_LINE_BYTES];
    send_now(fd, line, console_refusal_line(line, why));
    close(fd);
}

// --- Output to the attached console.

bool attached() { return console.peer.wait.fd >= 0; }

// The peer waits for room only while it has something to send.
void want_room(bool yes) { console.peer.wait.events = static_cast<short>(POLLIN | (yes ? POLLOUT : 0)); }

void detach() {
    close_fd(&console.peer.wait.fd);
    console.out.clear();
    console.missed = false;
}

// Sends what the socket takes now; the rest waits for the next poll.
void flush_console() {
    while (attached()) {
        if (console.out.empty()) {
            if (!console.missed) break;
            // Everything from before the gap is out: say so, then go on.
            console.missed = false;
            console.out.assign(MISSED_NOTICE, sizeof MISSED_NOTICE - 1);
        }
        const ssize_t r = send(console.peer.wait.fd, console.out.data(), console.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r > 0) {
            console.out.erase(0, static_cast<size_t>(r));
            continue;
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
        detach();  // the console went away
    }
    if (attached()) want_room(!console.out.empty() || console.missed);
}

void queue_for_console(const char* data, size_t len) {
    if (!attached() || len == 0) return;
    if (!console.missed && console.out.size() + len <= CONSOLE_BUFFER_BYTES)
        console.out.append(data, len);
    else
        console.missed = true;  // dropped until the console has caught up
    flush_console();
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
    char line[CONSOLE_LINE_BYTES];
    send_now(fd, line,
             console_call_line(line, console.user_number, static_cast<long long>(time_left_now()),
                               static_cast<long long>(console.since), printable(console.handle).c_str()));
}

void attach(int fd) {
    if (attached()) {
        refuse(fd, "another console is attached to this call");
        return;
    }
    console.peer.wait.fd = fd;
    console.peer.escape_until = console.peer.wait.deadline = -1;
    key_decoder_reset(&console.peer.decoder, true);
    console.out = std::string(CONSOLE_ATTACHED) + "\n" + console_replay(console.recent);
    console.missed = false;
    flush_console();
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

// One connection at a time says what it wants: the listener rests meanwhile.
void on_connection(WaitSource* w, short, int64_t now) {
    const int fd = accept4(w->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!peer_allowed(fd)) {
        refuse(fd, "this call is not yours to watch");
        return;
    }
    console.pending.fd = fd;
    console.pending.deadline = now + HELLO_WAIT_MS;
    console.listener.fd = -1;
}

void end_pending() {
    console.pending.fd = -1;
    console.pending.deadline = -1;
    console.listener.fd = console.listen_fd;
}

void on_hello(WaitSource* w, short, int64_t now) {
    unsigned char buf[128];
    const ssize_t r = read(w->fd, buf, sizeof buf);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
    const int fd = w->fd;
    end_pending();
    if (r > 0 && buf[0] == CONSOLE_ATTACH) {
        attach(fd);
        if (console.peer.wait.fd == fd && r > 1) key_source_feed(&console.peer, buf + 1, static_cast<size_t>(r - 1), now);
        return;
    }
    if (r > 0 && buf[0] == CONSOLE_ASK_CALL) answer_listing(fd);
    close(fd);
}

void on_hello_overdue(WaitSource* w, int64_t) {
    close(w->fd);
    end_pending();
}

void on_console_keys(WaitSource* w, short revents, int64_t now) {
    if (revents & POLLOUT) flush_console();
    if (w->fd < 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) return;
    unsigned char buf[128];
    const ssize_t r = read(w->fd, buf, sizeof buf);
    if (r > 0) {
        key_source_feed(&console.peer, buf, static_cast<size_t>(r), now);
        return;
    }
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) return;
    detach();  // the sysop detached; the call goes on
}

// --- The socket file.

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

// The console's three sources, in the order a turn hears them: the
// attached console first, then a greeting, then a new connection.
void add_sources() {
    key_source_watch(&console.peer, -1, on_console_keys);
    console.pending = WaitSource{};
    console.pending.events = POLLIN;
    console.pending.on_ready = on_hello;
    console.pending.on_deadline = on_hello_overdue;
    console.listener = WaitSource{};
    console.listener.fd = console.listen_fd;
    console.listener.events = POLLIN;
    console.listener.on_ready = on_connection;
    wait_source_add(&console.peer.wait);
    wait_source_add(&console.pending);
    wait_source_add(&console.listener);
}

void remove_sources() {
    wait_source_remove(&console.peer.wait);
    wait_source_remove(&console.pending);
    wait_source_remove(&console.listener);
}

}  // namespace

void posix_console_listen(int user_number, const char* handle) {
    if (console.listen_fd >= 0) return;
    console.user_number = user_number;
    console.handle = handle != nullptr ? handle : "";
    console.since = posix_now();
    remove_stale_sockets();
    if (!console_socket_name(socket_path, sizeof socket_path, user_number, static_cast<int>(getpid()))) return;
    console.listen_fd = make_listener(socket_path);
    socket_made = console.listen_fd >= 0;
    if (console.listen_fd >= 0) add_sources();
}

void posix_console_time_left(int64_t seconds) {
    console.left_seconds = seconds;
    console.left_told_ms = posix_monotonic_ms();
}

void console_caller_output(const char* data, size_t len) {
    if (console.listen_fd < 0) return;
    console_keep_output(&console.recent, data, len);
    queue_for_console(data, len);
}

void console_text(const char* data, size_t len) { queue_for_console(data, len); }

bool console_attached() { return attached(); }

// The attached console's source sends what it has as room comes, in the
// one wait, until all is out or the farewell's time is up.
void console_close() {
    const int64_t until = posix_monotonic_ms() + FAREWELL_WAIT_MS;
    while (attached() && !console.out.empty() && !wait_turn_running() &&
           posix_monotonic_ms() < until)
        wait_turn(until);
    remove_sources();
    detach();
    close_fd(&console.pending.fd);
    close_fd(&console.listen_fd);
    console.listener.fd = -1;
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
