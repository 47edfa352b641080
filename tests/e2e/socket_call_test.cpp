// The real door as a host's socket-mode logon event starts it: the host
// listens (a port on 127.0.0.1, or a Unix socket), runs `kesp --socket
// ADDRESS chain.txt` with nothing on its standard input and output, and
// relays the caller over the connection the door makes.  A whole call runs
// there; the end of the connection, or a reset, is a hang-up.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Steady clock, so a change of the system time cannot stretch or cut a deadline; only differences
// between two values mean anything.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The host's side: a listening socket, then the one connection the door makes.
struct HostSocket {
    int listener = -1;
    int conn = -1;
    std::string address;  // as %Z carries it

    // The socket is bound and listening before the constructor returns, so a door started
    // afterwards can connect even before the host calls accept_within().
    HostSocket(bool unix_socket, const std::string& dir) {
        if (unix_socket) {
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            address = dir + "/wwivexec.sock";
            // Copying at most one byte less than the array keeps the last zero of a{} as the
            // terminator.
            std::strncpy(a.sun_path, address.c_str(), sizeof a.sun_path - 1);
            listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
        } else {
            // sin_port stays 0, so the kernel picks a free port; getsockname() reads it back, and
            // the address is that port number alone, in decimal.
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
            socklen_t len = sizeof a;
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
            address = std::to_string(ntohs(a.sin_port));
        }
        EXPECT_EQ(0, listen(listener, 1));
    }
    // Closes whatever is still open; socket_call() sets conn back to -1 after its own close, so
    // the descriptor is not closed twice.
    ~HostSocket() {
        if (conn >= 0) close(conn);
        if (listener >= 0) close(listener);
    }
    // Polls first, so a door that doesn't connect costs ms milliseconds instead of blocking the
    // test in accept.
    bool accept_within(int ms) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return false;
        conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return conn >= 0;
    }
};


struct SocketRun {
    bool connected = false;
    size_t steps_done = 0;
    std::string output;
    bool exited = false;
    int exit_code = -1;
    // Stays -1 when the door leaves by itself or had to be killed.
    int64_t exit_after_end_ms = -1;  // from the host's end of the connection
};

enum class HostEnd { door_leaves, close, reset };

// The child leaves through _exit(), so it never runs the test program's exit handlers; 126 means
// the board directory could not be entered, 127 that the binary could not be started.
pid_t start_door(const std::string& dir, const std::string& address) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execl(KESP_BINARY, KESP_BINARY, "--socket", address.c_str(), "chain.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Reads into out until text appears after `from`, or the time runs out.
bool read_until(int fd, std::string* out, size_t from, const std::string& text, int64_t until) {
    // The search restarts at `from` after each read, so text split over two reads is still found.
    while (out->find(text, from) == std::string::npos) {
        // `until` is a point in time, not a span, so output trickling in cannot extend the wait.
        const int64_t left = until - now_ms();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return false;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        out->append(buf, static_cast<size_t>(n));
    }
    return true;
}

// Polls every 10 ms without blocking. A door ended by a signal counts as exited, but with exit
// code -1.
bool reap_within(pid_t pid, int ms, SocketRun* r) {
    const int64_t until = now_ms() + ms;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r->exited = true;
            r->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        if (now_ms() > until) return false;
        usleep(10000);
    }
}

// Starts the door, plays the script, ends the connection as `end` says, then reaps the child. A
// failed step stops the script only; the clean-up still runs, and steps_done shows how far it got.
SocketRun socket_call(bool unix_socket, const std::string& dir, const std::vector<CallKey>& script, HostEnd end) {
    SocketRun r;
    HostSocket host(unix_socket, dir);
    const pid_t pid = start_door(dir, host.address);
    r.connected = host.accept_within(5000);
    size_t mark = 0;
    // One 20 second limit shared by all steps and the final read.
    const int64_t until = now_ms() + 20000;
    for (const CallKey& s : script) {
        if (!r.connected || !read_until(host.conn, &r.output, mark, s.wait_for, until)) break;
        // Moves past the matched prompt, so a repeated prompt must appear again: "[PAUSE]" found
        // at 100 sets mark to 107.
        mark = r.output.find(s.wait_for, mark) + s.wait_for.size();
        // An empty send writes 0 bytes and still counts as a step.
        if (write(host.conn, s.send.data(), s.send.size()) != static_cast<ssize_t>(s.send.size())) break;
        ++r.steps_done;
    }
    // The text is one the door is not expected to send, so this collects output until the door
    // closes the connection or time runs out; the result is not needed.
    if (end == HostEnd::door_leaves && r.connected) read_until(host.conn, &r.output, mark, "\x01never", until);
    if (end == HostEnd::reset && host.conn >= 0) {
        linger l{1, 0};  // closed with a reset instead of the end of stream
        setsockopt(host.conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    // Taken before the close, so the measured time covers the door's whole reaction.
    const int64_t ended = now_ms();
    if (host.conn >= 0) close(host.conn);
    host.conn = -1;
    // A door still running after 5 seconds is killed and reaped, so no child outlives the call;
    // exited then stays false.
    if (!reap_within(pid, 5000, &r)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    } else if (end != HostEnd::door_leaves) {
        r.exit_after_end_ms = now_ms() - ended;
    }
    // Closing a Unix socket leaves its file behind.
    if (unix_socket) unlink(host.address.c_str());
    return r;
}

// A new board each time, so that each call finds the news and bulletins new.
class SocketCall : public testing::Test {
protected:
    std::string board() {
        const std::string dir = make_temp_dir() + "/bbs";
        EXPECT_EQ(0, std::system((board_tool_path() + " " + dir + " --wwiv5 >/dev/null").c_str()));
        return dir;
    }
};

TEST_F(SocketCall, AWholeCallOverEitherKindOfSocket) {
    const std::vector<CallKey> script = every_screen_call();
    for (bool unix_socket : {true, false}) {
        SCOPED_TRACE(unix_socket ? "Unix socket" : "TCP port");
        const SocketRun r = socket_call(unix_socket, board(), script, HostEnd::door_leaves);
        ASSERT_TRUE(r.connected);
        EXPECT_EQ(script.size(), r.steps_done) << strip_ansi(r.output);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(0, r.exit_code);
        const std::vector<std::string> rows = render(r.output);
        for (const char* line : {"Welcome to Vaskirel Demo BBS!", "Registration #  : 12345",
                                 "Returning to Vaskirel Demo BBS..."})
            EXPECT_TRUE(has_line(rows, line)) << line;
    }
}

// However the host ends the connection, the door is gone at once.
TEST_F(SocketCall, TheEndOfTheConnectionIsAHangUp) {
    // The last step sends nothing, so the door is waiting at the reader's prompt when the
    // connection ends.
    const std::vector<CallKey> script = {{"[PAUSE]", " "}, {"[C]ontinue or [Q]uit: ", ""}};
    for (HostEnd end : {HostEnd::close, HostEnd::reset}) {
        for (bool unix_socket : {true, false}) {
            SCOPED_TRACE(std::string(end == HostEnd::close ? "end of stream, " : "reset, ") +
                         (unix_socket ? "Unix socket" : "TCP port"));
            const SocketRun r = socket_call(unix_socket, board(), script, end);
            EXPECT_EQ(script.size(), r.steps_done) << strip_ansi(r.output);
            // Must stop the test here: for a killed door exit_after_end_ms is -1, which would pass
            // the comparison below.
            ASSERT_TRUE(r.exited);
            EXPECT_LT(r.exit_after_end_ms, 2000);
        }
    }
}

TEST_F(SocketCall, NoHostListeningIsSaidOnStandardError) {
    const std::string dir = board();
    // The shell enters the board first, so the relative socket name, chain.txt and both output
    // files all lie there.
    const std::string cmd = std::string("cd ") + dir + " && " + KESP_BINARY +
                            " --socket ./nobody.sock chain.txt </dev/null >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_EQ("", read_file(dir + "/out.txt"));
    EXPECT_EQ("kesp: cannot connect to ./nobody.sock: No such file or directory (ENOENT)\n",
              read_file(dir + "/err.txt"));
}

}  // namespace
