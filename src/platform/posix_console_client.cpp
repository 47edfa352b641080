// `kesp --console [N]`: the sysop's side of the console of a call in
// progress.  Run in the BBS root, it lists the calls whose doors listen
// there, then attaches to the only one, or to user N's: the sysop's
// terminal goes raw and shows what the caller sees, and every key typed
// goes to the door as the local keyboard's, but Ctrl-], which detaches and
// leaves the call as it was.  The terminal is given back on every way out.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/console_protocol.h"
#include "platform/posix_internal.h"

namespace {

constexpr unsigned char kDetachKey = 0x1d;  // Ctrl-]
constexpr int kAnswerWaitMs = 3000;          // a door answers at its next look at its sources

struct CallEntry {
    std::string path;
    int user_number = 0;
    long long seconds_left = 0;
    long long since = 0;
    std::string handle;
};

// The sysop's terminal as it was; touched by the signal handlers.
struct termios saved_modes;
volatile sig_atomic_t modes_changed = 0;

void restore_terminal() {
    if (!modes_changed) return;
    tcsetattr(0, TCSANOW, &saved_modes);
    modes_changed = 0;
}

void on_ending_signal(int sig) {
    restore_terminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void enter_raw_mode() {
    if (!isatty(0) || tcgetattr(0, &saved_modes) != 0) return;
    struct termios t = saved_modes;
    posix_make_raw(&t);
    modes_changed = 1;
    std::atexit(restore_terminal);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(sig, on_ending_signal);
    tcsetattr(0, TCSANOW, &t);
}

bool write_all(int fd, const char* data, size_t len) {
    while (len > 0) {
        const ssize_t r = write(fd, data, len);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data += r;
        len -= static_cast<size_t>(r);
    }
    return true;
}

// -1 with errno set when the door cannot be reached.
int connect_to(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(a.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// One line of the door's, without its LF; false when none came in time.
bool read_line(int fd, std::string* line) {
    line->clear();
    for (;;) {
        struct pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, kAnswerWaitMs) <= 0) return false;
        char c = 0;
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        if (line->size() < 256) line->push_back(c);
    }
}

bool is_console_socket(const dirent* e) {
    struct stat st {};
    return is_console_socket_name(e->d_name) && lstat(e->d_name, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Asks one door for its call; false (with a word on stderr unless the
// socket is merely stale) when it gives none.
bool ask_call(const std::string& path, CallEntry* call) {
    const int fd = connect_to(path);
    if (fd < 0) {
        if (errno != ECONNREFUSED) std::fprintf(stderr, "kesp: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // A door that refuses us may have answered and closed before our
    // question is out: its answer is read all the same.
    std::string line;
    write_all(fd, &kConsoleAskCall, 1);
    const bool answered = read_line(fd, &line);
    close(fd);
    char handle[128] = "";
    if (answered && parse_console_call_line(line.c_str(), &call->user_number, &call->seconds_left, &call->since,
                                            handle, sizeof handle)) {
        call->path = path;
        call->handle = handle;
        return true;
    }
    std::fprintf(stderr, "kesp: %s: %s\n", path.c_str(), answered ? line.c_str() : "no answer");
    return false;
}

std::vector<CallEntry> calls_in_progress() {
    std::vector<CallEntry> calls;
    DIR* d = opendir(".");
    if (d == nullptr) return calls;
    std::vector<std::string> paths;
    while (const dirent* e = readdir(d))
        if (is_console_socket(e)) paths.push_back(e->d_name);
    closedir(d);
    for (const std::string& p : paths) {
        CallEntry c;
        if (ask_call(p, &c)) calls.push_back(c);
    }
    std::sort(calls.begin(), calls.end(),
              [](const CallEntry& a, const CallEntry& b) { return a.user_number < b.user_number; });
    return calls;
}

void print_calls(const std::vector<CallEntry>& calls) {
    std::printf("Calls in progress:\n");
    for (const CallEntry& c : calls) {
        const long long left = c.seconds_left < 0 ? 0 : c.seconds_left;
        const time_t since = static_cast<time_t>(c.since);
        struct tm tm {};
        localtime_r(&since, &tm);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &tm);
        std::printf("  #%-5d %-30s %02lld:%02lld:%02lld left, on since %s\n", c.user_number, c.handle.c_str(),
                    left / 3600, left / 60 % 60, left % 60, when);
    }
    std::fflush(stdout);
}

enum class Ending { detached, call_ended };

// Relays until the sysop detaches or the door closes the console.
Ending relay(int sock) {
    for (;;) {
        struct pollfd fds[2] = {{0, POLLIN, 0}, {sock, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return Ending::detached;
        }
        char buf[4096];
        if (fds[1].revents) {
            const ssize_t r = read(sock, buf, sizeof buf);
            if (r <= 0) return Ending::call_ended;
            write_all(1, buf, static_cast<size_t>(r));
        }
        if (fds[0].revents) {
            const ssize_t r = read(0, buf, sizeof buf);
            if (r <= 0) return Ending::detached;
            const char* stop = static_cast<const char*>(std::memchr(buf, kDetachKey, static_cast<size_t>(r)));
            const size_t keys = stop != nullptr ? static_cast<size_t>(stop - buf) : static_cast<size_t>(r);
            if (!write_all(sock, buf, keys)) return Ending::call_ended;
            if (stop != nullptr) return Ending::detached;
        }
    }
}

int attach(const CallEntry& call) {
    const int sock = connect_to(call.path);
    std::string answer;
    if (sock >= 0) write_all(sock, &kConsoleAttach, 1);
    if (sock < 0 || !read_line(sock, &answer) || answer != kConsoleAttached) {
        std::fprintf(stderr, "kesp: the call of #%d cannot be watched: %s\n", call.user_number,
                     sock < 0 ? std::strerror(errno) : (answer.empty() ? "no answer" : answer.c_str()));
        if (sock >= 0) close(sock);
        return 1;
    }
    std::printf("Watching the call of #%d %s: F7/F8 take/give five minutes, F10 chats, Ctrl-] detaches.\n",
                call.user_number, call.handle.c_str());
    std::fflush(stdout);
    enter_raw_mode();
    const Ending how = relay(sock);
    close(sock);
    restore_terminal();
    std::printf(how == Ending::detached ? "\r\n[kesp: detached; the call of #%d goes on]\n"
                                        : "\r\n[kesp: the call of #%d has ended; console closed]\n",
                call.user_number);
    return 0;
}

}  // namespace

int posix_console_client(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    int wanted = -1;
    if (argc > 3 || (argc == 3 && std::strspn(argv[2], "0123456789") != std::strlen(argv[2]))) {
        std::fprintf(stderr, "Usage: kesp --console [user number]   (in the BBS root)\n");
        return 1;
    }
    if (argc == 3) wanted = std::atoi(argv[2]);
    const std::vector<CallEntry> calls = calls_in_progress();
    if (calls.empty()) {
        std::printf("No calls in progress.\n");
        return 1;
    }
    print_calls(calls);
    std::vector<const CallEntry*> chosen;
    for (const CallEntry& c : calls)
        if (wanted < 0 || c.user_number == wanted) chosen.push_back(&c);
    if (chosen.size() == 1) return attach(*chosen.front());
    if (chosen.empty())
        std::printf("No call of user #%d is in progress.\n", wanted);
    else
        std::printf("Name the call to watch: kesp --console N\n");
    return chosen.empty() ? 1 : 0;
}
