// The host relay (see host_relay.h).
#include "support/host_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>

namespace {

int64_t now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The modes the host leaves on the pty: cooked, and BSD's control
// characters copied into Linux's table by position.
struct termios host_modes() {
    struct termios t {};
    t.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT | ISTRIP;
    t.c_oflag = OPOST | ONLCR | TAB3;
    t.c_cflag = CS8 | CREAD | HUPCL;
    t.c_lflag = ICANON | ISIG | ECHO | ECHOE | ECHOKE | ECHOCTL | IEXTEN;
    t.c_cc[VINTR] = 0x04;
    t.c_cc[VKILL] = 0x7f;
    t.c_cc[VEOF] = 0x17;
    t.c_cc[VSTART] = 0x03;
    t.c_cc[VSTOP] = 0x1c;
    t.c_cc[VSUSP] = 0x1a;
    t.c_cc[VMIN] = 18;
    t.c_cc[VTIME] = 21;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return t;
}

bool same_modes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the host's pump does to a caller's bytes on their way to the door.
void queue_caller_bytes(std::deque<unsigned char>& q, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == 3) continue;  // Ctrl-C is the host's
        if (b == 0xff) {       // a telnet command and the two bytes after it
            i += 2;
            continue;
        }
        q.push_back(b);
    }
}

}  // namespace

RelayRun host_relay_run(const std::string& command, const std::string& dir, const std::vector<RelayStep>& script,
                        int timeout_ms) {
    RelayRun run;
    struct termios modes = host_modes();
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, &modes, &ws);
    if (pid < 0) return run;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        signal(SIGPIPE, SIG_IGN);  // as the host leaves it
        // The host's bash execs a lone command, so the door is the session's
        // leader; "exec" makes any sh do the same.
        const std::string line = "exec " + command;
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    std::deque<unsigned char> to_door;
    size_t search_from = 0;
    const int64_t start = now_ms();
    int64_t hung_up_at = -1;
    bool hang_up_pending = false;
    int64_t stalled_since = -1;  // the relay stopped reading then
    int status = 0;
    for (;;) {
        if (now_ms() - start > timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        if (hung_up_at >= 0) {  // no relay any more: only the wait for the door
            if (waitpid(pid, &status, WNOHANG) == pid) {
                run.exited = true;
                run.exit_after_hang_up_ms = now_ms() - hung_up_at;
                break;
            }
            poll(nullptr, 0, 10);
            continue;
        }
        if (run.steps_done < script.size()) {
            const RelayStep& step = script[run.steps_done];
            const size_t at = run.output.find(step.wait_for, search_from);
            if (at != std::string::npos) {
                search_from = at + step.wait_for.size();
                queue_caller_bytes(to_door, step.send);
                ++run.steps_done;
                hang_up_pending = step.hang_up;
                if (step.stop_reading && stalled_since < 0) stalled_since = now_ms();
                continue;
            }
        }
        const bool stalled = stalled_since >= 0;
        if (hang_up_pending && to_door.empty() && (!stalled || now_ms() - stalled_since >= STALLED_MS)) {
            close(master);  // the caller's socket ended: the host closes the pty
            master = -1;
            hung_up_at = now_ms();
            continue;
        }
        struct pollfd p {master, static_cast<short>((stalled ? 0 : POLLIN) | (to_door.empty() ? 0 : POLLOUT)), 0};
        poll(&p, 1, stalled ? 10 : 100);
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.exited = true;  // and what the door wrote last is never read
            break;
        }
        if (p.revents & POLLIN) {
            unsigned char b;
            if (read(master, &b, 1) == 1) run.output.push_back(static_cast<char>(b));
        }
        if ((p.revents & POLLOUT) && !to_door.empty()) {
            if (write(master, &to_door.front(), 1) == 1) to_door.pop_front();
        }
    }
    if (run.exited) {
        if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            run.exited = false;
            run.signal = WTERMSIG(status);
        }
    }
    if (master >= 0) {
        struct termios after {};
        run.modes_restored = tcgetattr(master, &after) == 0 && same_modes(host_modes(), after);
        close(master);
    }
    return run;
}
