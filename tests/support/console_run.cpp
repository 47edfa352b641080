// The door and its console on two pseudo-terminals (see console_run.h).
#include "support/console_run.h"
#include "board/board.h"
#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

int64_t now_ms() {
    struct timespec ts {};
    // The monotonic clock keeps a change of the system time from stretching or cutting a timeout.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void reap(PtyChild* c) {
    // A pid that has been reaped must not be waited for again, since the kernel may give it to
    // another process.
    if (c->exited || c->pid < 0) return;
    if (waitpid(c->pid, &c->status, WNOHANG) == c->pid) c->exited = true;
}

// Reads what is there; true when something came.
bool drain(PtyChild* c) {
    bool got = false;
    char buf[4096];
    for (;;) {
        // The master is non-blocking, so read gives -1 when nothing is waiting. End of file, an
        // error and a closed master end the loop the same way.
        const ssize_t r = c->master >= 0 ? read(c->master, buf, sizeof buf) : -1;
        if (r <= 0) return got;
        c->output.append(buf, static_cast<size_t>(r));
        got = true;
    }
}

bool wait_until(const std::vector<PtyChild*>& all, int timeout_ms, const std::function<bool()>& done) {
    // done() is tested after each pump and before the deadline, so even a timeout of 0 makes one
    // full pass.
    const int64_t until = now_ms() + timeout_ms;
    for (;;) {
        for (PtyChild* c : all) {
            drain(c);
            reap(c);
            // The child can write and exit between the first drain and reap, so this second drain
            // collects its last bytes before done() looks.
            if (c->exited) drain(c);  // what it wrote before it left
        }
        if (done()) return true;
        const int64_t left = until - now_ms();
        if (left <= 0) return false;
        // Exited children are left out, because their hung-up terminals would make poll return at
        // once and turn the wait into a busy loop.
        std::vector<pollfd> fds;
        for (PtyChild* c : all)
            if (c->master >= 0 && !c->exited) fds.push_back(pollfd{c->master, POLLIN, 0});
        // Sleeps at most 20 ms, since a condition such as a new socket in a folder need not make
        // any terminal readable. With 7 ms left it sleeps 7.
        poll(fds.data(), fds.size(), left < 20 ? static_cast<int>(left) : 20);
    }
}

}  // namespace

bool pty_child_start(PtyChild* c, const std::vector<std::string>& argv, const std::string& dir) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    std::vector<char*> args;
    // The pointers borrow from argv, which has to stay alive until the exec. execv needs the
    // closing null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
        // The child is a copy of the test process, so it leaves by _exit and never returns into
        // the test. Code 126 means the folder could not be entered, 127 that the program did not
        // start.
        if (chdir(dir.c_str()) != 0) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    // Without this, drain would block as soon as the child had nothing more to say.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    c->pid = pid;
    c->master = master;
    return true;
}

void pty_child_send(PtyChild* c, const std::string& bytes) {
    size_t put = 0;
    while (put < bytes.size() && c->master >= 0) {
        // A write may take only part: of 10 bytes with 4 taken, the next round offers the other 6.
        // A full terminal is tried again at once, and any other error drops the rest without a
        // report.
        const ssize_t r = write(c->master, bytes.data() + put, bytes.size() - put);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return;
        put += static_cast<size_t>(r);
    }
}

bool pty_child_expect(const std::vector<PtyChild*>& all, PtyChild* who, const std::string& text, int timeout_ms) {
    return wait_until(all, timeout_ms, [&] {
        // Text that comes in pieces is found on a later pass, because a miss leaves the mark
        // alone. With "ab ab" in the output, two expects of "ab" move the mark to 2 and then to 5.
        const size_t at = who->output.find(text, who->mark);
        if (at == std::string::npos) return false;
        who->mark = at + text.size();
        return true;
    });
}

bool pty_child_wait_exit(const std::vector<PtyChild*>& all, PtyChild* who, int timeout_ms) {
    return wait_until(all, timeout_ms, [&] { return who->exited; });
}

void pty_children_pump(const std::vector<PtyChild*>& all, int ms) {
    wait_until(all, ms, [] { return false; });
}

int pty_child_result(const PtyChild& c) {
    if (!c.exited) return -1000;
    // Exit codes are 0 to 255 and a death by SIGKILL gives -9, so -1000 cannot be mistaken for
    // either.
    if (WIFEXITED(c.status)) return WEXITSTATUS(c.status);
    return WIFSIGNALED(c.status) ? -WTERMSIG(c.status) : -1000;
}

void pty_child_stop(PtyChild* c) {
    if (c->pid > 0 && !c->exited) {
        kill(c->pid, SIGKILL);
        // Waits without WNOHANG so that no zombie is left. Marking the child as exited keeps a
        // second stop from signalling a reused pid.
        waitpid(c->pid, &c->status, 0);
        c->exited = true;
    }
    if (c->master >= 0) close(c->master);
    // The value -1 makes the drain, send and poll code pass over the closed descriptor.
    c->master = -1;
}

std::vector<std::string> console_sockets(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // The prefix and the suffix take 5 characters each, so a length above 10 demands something
        // between them: "kesp-1.sock" counts, "kesp-.sock" does not.
        if (n.rfind("kesp-", 0) == 0 && n.size() > 10 && n.compare(n.size() - 5, 5, ".sock") == 0) names.push_back(n);
    }
    closedir(d);
    return names;
}

bool wait_for_console_sockets(const std::vector<PtyChild*>& all, const std::string& dir, size_t n, int timeout_ms) {
    return wait_until(all, timeout_ms, [&] { return console_sockets(dir).size() == n; });
}

long console_time_left(const std::string& socket_path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Stays in place unless sscanf below reads both numbers; "CALL 3 1200" replaces it with 1200.
    long left = -100000;
    if (fd < 0) return left;
    std::string line;
    // MSG_NOSIGNAL turns a peer that has already closed into a failed send instead of a SIGPIPE
    // that would kill the test program.
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && send(fd, "?", 1, MSG_NOSIGNAL) == 1) {
        char buf[256];
        struct pollfd p {fd, POLLIN, 0};
        // A stream may deliver the line in pieces, so reading goes on to the newline, with up to 3
        // seconds for each piece.
        while (line.find('\n') == std::string::npos && poll(&p, 1, 3000) > 0) {
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r <= 0) break;
            line.append(buf, static_cast<size_t>(r));
        }
    }
    close(fd);
    int user = 0;
    std::sscanf(line.c_str(), "CALL %d %ld", &user, &left);
    return left;
}

std::vector<long> times_left_shown(const std::string& output) {
    std::vector<long> out;
    const std::string s = strip_ansi(output);
    for (size_t at = 0; (at = s.find('[', at)) != std::string::npos; ++at) {
        int h = 0, m = 0, sec = 0, used = 0;
        // sscanf returns 3 even when the closing bracket is missing, but %n is reached only after
        // it, so used tells the two apart. "[01:02:03]" gives 3600 + 120 + 3 = 3723.
        if (std::sscanf(s.c_str() + at, "[%d:%d:%d]%n", &h, &m, &sec, &used) == 3 && used > 0)
            out.push_back(h * 3600L + m * 60 + sec);
    }
    return out;
}

void remote_caller_now(Board& b) {
    const time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    // The logon time is written as seconds since local midnight: 14:05:09 becomes 50400 + 300 + 9
    // = 50709.
    set_drop(b, DROP_LOGON_TIME, std::to_string(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec));
    set_drop(b, DROP_REMOTE, "1");
}
