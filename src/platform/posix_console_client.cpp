// `kesp --console`: the sysop's side of the console of a call in progress.
// Run in the BBS root, it lists the calls whose doors listen there, then
// attaches to the only one, or to the one named by user number, node or
// process id: the sysop's terminal goes raw and shows what the caller
// sees, and every key typed goes to the door as the local keyboard's, but
// Ctrl-], which detaches and leaves the call as it was.  The terminal is
// given back on every way out.
//
// Anyone who can write the BBS root can put a socket there under a call's
// name, so only a socket of the sysop's own user, answered by a process
// of that user, is taken for a call; and whatever the client prints of a
// door's words (handles, answers) shows its control bytes as '.', while
// the mirrored screen goes to the terminal byte for byte.
//
// Its waits, for a door's answer and for bytes either way while it
// watches, are turns of the same one wait that a call sleeps in.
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
#include "platform/console_words.h"
#include "platform/posix_internal.h"

namespace {

constexpr unsigned char DETACH_KEY = 0x1d;  // Ctrl-]
constexpr int ANSWER_WAIT_MS = 3000;          // a door answers at its next look at its sources

struct CallEntry {
    std::string path;
    int user_number = 0;
    long long seconds_left = 0;
    long long since = 0;
    std::string handle;
    long pid = -1;   // the door's, as the socket's peer
    long node = -1;  // the host's node, when it told the door (-1: not known)
};

std::string call_name(const CallEntry& call) { return console_call_name(call.user_number, call.handle); }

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

// A line of the door's as it comes, a byte at a time, so that nothing
// after its LF is taken from the socket.
struct AnswerRead {
    std::string* line;
    int64_t until;  // ANSWER_WAIT_MS after the last byte
    bool ended = false;
    bool complete = false;
};

void on_answer_byte(WaitSource* w, short, int64_t now) {
    AnswerRead* a = static_cast<AnswerRead*>(w->data);
    char c = 0;
    const ssize_t r = read(w->fd, &c, 1);
    if (r < 0 && errno == EINTR) return;
    a->until = now + ANSWER_WAIT_MS;
    if (r != 1 || c == '\n') {
        a->ended = true;
        a->complete = r == 1;
    } else if (a->line->size() < 256) {
        a->line->push_back(c);
    }
}

// One line of the door's, without its LF; false when none came in time.
bool read_line(int fd, std::string* line) {
    line->clear();
    AnswerRead a{line, posix_monotonic_ms() + ANSWER_WAIT_MS};
    WaitSource w{};
    w.fd = fd;
    w.events = POLLIN;
    w.on_ready = on_answer_byte;
    w.data = &a;
    wait_source_add(&w);
    while (!a.ended && posix_monotonic_ms() < a.until) wait_turn(a.until);
    wait_source_remove(&w);
    return a.complete;
}

// The socket's peer as the kernel gives it; false when it does not.
bool peer_of(int fd, struct ucred* cred) {
    socklen_t len = sizeof *cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0;
}


// The node a WWIV 5 host runs the door on: it hands the door its instance
// number in the environment.  -1 when the host did not, or it cannot be read.
long node_of(long pid) {
    if (pid <= 0) return -1;
    const std::string path = "/proc/" + std::to_string(pid) + "/environ";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return -1;
    static const char INSTANCE[] = "WWIV_INSTANCE=";
    std::string entry;
    long node = -1;
    for (int c; node < 0 && (c = std::fgetc(f)) != EOF;) {
        if (c != '\0') {
            if (entry.size() < 64) entry.push_back(static_cast<char>(c));
            continue;
        }
        if (entry.rfind(INSTANCE, 0) == 0) {
            const std::string value = entry.substr(sizeof INSTANCE - 1);
            if (!value.empty() && value.size() < 8 && value.find_first_not_of("0123456789") == std::string::npos)
                node = std::atol(value.c_str());
        }
        entry.clear();
    }
    std::fclose(f);
    return node;
}

// Sockets of calls that are another user's: skipped, or refusing us.
int others_calls = 0;

// A socket named as a call's; one of another user is skipped, and said so.
bool is_console_socket(const dirent* e) {
    struct stat st {};
    if (!is_console_socket_name(e->d_name) || lstat(e->d_name, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    if (st.st_uid == geteuid()) return true;
    std::fprintf(stderr, "kesp: %s belongs to uid %ld; skipped\n", console_shown(e->d_name).c_str(),
                 static_cast<long>(st.st_uid));
    ++others_calls;
    return false;
}

// Connects to a door's socket only when the process that answers it runs
// as this user; -1 otherwise (a stranger is said so, by what).
int connect_to_own(const std::string& path, long* pid, const char* what) {
    const int fd = connect_to(path);
    if (fd < 0) return -1;
    struct ucred cred {};
    const bool known = peer_of(fd, &cred);
    if (known && cred.uid == geteuid()) {
        *pid = static_cast<long>(cred.pid);
        return fd;
    }
    close(fd);
    std::fprintf(stderr, "kesp: %s is answered by uid %ld; %s\n", console_shown(path).c_str(),
                 known ? static_cast<long>(cred.uid) : -1L, what);
    return -2;
}

// Asks one door for its call; false (with a word on stderr unless the
// socket is merely stale or another user's) when it gives none.
bool ask_call(const std::string& path, CallEntry* call) {
    const int fd = connect_to_own(path, &call->pid, "skipped");
    if (fd == -2) {
        ++others_calls;
        return false;
    }
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            ++others_calls;
        else if (errno != ECONNREFUSED)
            std::fprintf(stderr, "kesp: %s: %s\n", console_shown(path).c_str(), std::strerror(errno));
        return false;
    }
    // A door that refuses us may have answered and closed before our
    // question is out: its answer is read all the same.
    std::string line;
    write_all(fd, &CONSOLE_ASK_CALL, 1);
    const bool answered = read_line(fd, &line);
    close(fd);
    char handle[128] = "";
    if (answered && parse_console_call_line(line.c_str(), &call->user_number, &call->seconds_left, &call->since,
                                            handle, sizeof handle)) {
        call->path = path;
        call->handle = console_shown(handle);
        call->node = node_of(call->pid);
        return true;
    }
    std::fprintf(stderr, "kesp: %s: %s\n", console_shown(path).c_str(),
                 answered ? console_shown(line).c_str() : "no answer");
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


enum class Ending { detached, call_ended };

struct Relay {
    int sock;
    bool over = false;
    Ending how = Ending::detached;
};

void end_relay(Relay* r, Ending how) {
    r->over = true;
    r->how = how;
}

// The door's side first: what it sent before it closed is shown.
void on_door_bytes(WaitSource* w, short, int64_t) {
    Relay* relay = static_cast<Relay*>(w->data);
    char buf[4096];
    const ssize_t r = read(w->fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) return;
    if (r <= 0) return end_relay(relay, Ending::call_ended);
    write_all(1, buf, static_cast<size_t>(r));
}

void on_sysop_keys(WaitSource* w, short, int64_t) {
    Relay* relay = static_cast<Relay*>(w->data);
    if (relay->over) return;
    char buf[4096];
    const ssize_t r = read(w->fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) return;
    if (r <= 0) return end_relay(relay, Ending::detached);
    const char* stop = static_cast<const char*>(std::memchr(buf, DETACH_KEY, static_cast<size_t>(r)));
    const size_t keys = stop != nullptr ? static_cast<size_t>(stop - buf) : static_cast<size_t>(r);
    if (!write_all(relay->sock, buf, keys)) return end_relay(relay, Ending::call_ended);
    if (stop != nullptr) end_relay(relay, Ending::detached);
}

// Relays until the sysop detaches or the door closes the console.
Ending relay(int sock) {
    Relay relay{sock};
    WaitSource door{}, keys{};
    door.fd = sock;
    door.events = POLLIN;
    door.on_ready = on_door_bytes;
    door.data = &relay;
    keys.fd = 0;
    keys.events = POLLIN;
    keys.on_ready = on_sysop_keys;
    keys.data = &relay;
    wait_source_add(&door);
    wait_source_add(&keys);
    while (!relay.over && wait_turn(-1)) {
    }
    wait_source_remove(&door);
    wait_source_remove(&keys);
    return relay.how;
}

std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}


// A door's refusal, "NO another console is attached...", as the end of a sentence.
std::string refusal_reason(int sock, const std::string& answer) {
    if (sock < 0) return std::strerror(errno);
    if (answer.empty()) return "the door did not answer";
    const char* why = console_refusal_reason(answer.c_str());
    return console_shown(why != nullptr ? why : answer);
}

int attach(const CallEntry& call) {
    // Asked again: the socket may have been put back since the list.
    long pid = -1;
    const int sock = connect_to_own(call.path, &pid, "not watched");
    if (sock == -2) return 1;
    std::string answer;
    if (sock >= 0) write_all(sock, &CONSOLE_ATTACH, 1);
    if (sock < 0 || !read_line(sock, &answer) || answer != CONSOLE_ATTACHED) {
        std::fprintf(stderr, "kesp: cannot watch %s: %s.\n", call_name(call).c_str(),
                     refusal_reason(sock, answer).c_str());
        if (sock >= 0) close(sock);
        return 1;
    }
    std::printf("Watching %s%s.\n", call_name(call).c_str(),
                call.node >= 0 ? (" on node " + std::to_string(call.node)).c_str() : "");
    std::printf("F7/F8 take or give five minutes, F10 chats, Ctrl-] detaches.\n");
    std::fflush(stdout);
    enter_raw_mode();
    const Ending how = relay(sock);
    close(sock);
    restore_terminal();
    if (how == Ending::detached)
        std::printf("\r\nConsole detached; %s goes on.\n", call_name(call).c_str());
    else
        std::printf("\r\n%s has ended; the console is closed.\n", capitalised(call_name(call)).c_str());
    return 0;
}

void print_calls(const std::vector<CallEntry>& calls) {
    std::string text = console_list_heading("\n");
    for (const CallEntry& c : calls)
        text += console_list_row(c.node >= 0 ? std::to_string(c.node) : "-", c.pid, c.user_number, c.handle,
                                 c.seconds_left, c.since, "\n");
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The calls that match what the sysop named.
bool matches(const CallEntry& c, char how, long number) {
    switch (how) {
        case 'u': return c.user_number == number;
        case 'n': return c.node == number;
        case 'p': return c.pid == number;
        default: return true;
    }
}


}  // namespace

int posix_console_client(char how, long number) {
    signal(SIGPIPE, SIG_IGN);
    others_calls = 0;
    const std::vector<CallEntry> calls = calls_in_progress();
    if (calls.empty()) return others_calls > 0 ? CONSOLE_OTHERS_CALL : CONSOLE_NO_CALL;
    print_calls(calls);
    std::vector<const CallEntry*> chosen;
    for (const CallEntry& c : calls)
        if (matches(c, how, number)) chosen.push_back(&c);
    if (chosen.size() == 1) return attach(*chosen.front());
    if (chosen.empty())
        std::fprintf(stderr, "kesp: no call of %s is in progress.\n", console_named(how, number).c_str());
    else if (how == 0)
        std::fprintf(stderr, "kesp: %zu calls are in progress; name one: kesp --console USER, --node N or --pid P.\n",
                     chosen.size());
    else
        std::fprintf(stderr, "kesp: %zu calls are of %s; name one by --node N or --pid P.\n", chosen.size(),
                     console_named(how, number).c_str());
    return 1;
}
