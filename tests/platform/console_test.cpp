// The sysop's console for a remote call: the real door on a pty as a host
// starts it, and `kesp --console` on a pty of its own in the BBS root.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/console_run.h"
#include "support/harness.h"

namespace {

const char EXTRA_SCREENS[] = "extended information screens? ";
const char MENU_PROMPT[] = "Which option";
const char XTERM_F7[] = "\x1b[18~";
const char XTERM_F8[] = "\x1b[19~";
const char XTERM_F10[] = "\x1b[21~";
const char DETACH[] = "\x1d";

// A remote caller who logged on just now by the real clock.
std::string remote_board() {
    Board b = default_board();
    remote_caller_now(b);
    const std::string dir = make_temp_dir();
    EXPECT_EQ(write_board(b, dir), 0);
    return dir;
}

// A call and a console on one board; whatever still runs is killed at the end.
struct Call {
    std::string dir = remote_board();
    PtyChild door, console;
    std::vector<PtyChild*> all{&door, &console};

    ~Call() {
        pty_child_stop(&console);
        pty_child_stop(&door);
    }
    bool start_door() { return pty_child_start(&door, {KESP_BINARY, "CHAIN.TXT"}, dir); }
    // The door at its menu, listening for a console.
    bool at_menu() {
        return start_door() && pty_child_expect(all, &door, EXTRA_SCREENS) && (pty_child_send(&door, "Y"), true) &&
               pty_child_expect(all, &door, MENU_PROMPT) && wait_for_console_sockets(all, dir, 1);
    }
    bool attach(const std::vector<std::string>& argv = {KESP_BINARY, "--console"}) {
        return pty_child_start(&console, argv, dir) && pty_child_expect(all, &console, "Ctrl-] detaches");
    }
    std::string socket_path() {
        const std::vector<std::string> s = console_sockets(dir);
        return s.empty() ? "" : dir + "/" + s.front();
    }
    // Waits until the door's own figure for the time left passes `beyond`
    // (upward when grow), so that a key the caller types next comes after
    // the sysop's.
    bool time_left_moves(long beyond, bool grow) {
        for (int i = 0; i < 100; ++i) {
            const long left = console_time_left(socket_path());
            if (grow ? left > beyond : (left > -100000 && left < beyond)) return true;
            pty_children_pump(all, 50);
        }
        return false;
    }
    long last_time_shown() {
        const std::vector<long> t = times_left_shown(door.output);
        return t.empty() ? -1 : t.back();
    }
    // The caller asks for the menu again, which starts with the time left.
    long time_at_next_prompt() {
        pty_child_send(&door, "?");
        return pty_child_expect(all, &door, MENU_PROMPT) ? last_time_shown() : -1;
    }
};

TEST(SysopConsole, WatchesGivesAndTakesTimeChatsAndDetaches) {
    Call c;
    ASSERT_TRUE(c.at_menu()) << c.door.output;
    struct stat st {};
    ASSERT_EQ(lstat(c.socket_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(c.attach()) << c.console.output;
    EXPECT_NE(c.console.output.find("Calls in progress:"), std::string::npos) << c.console.output;
    EXPECT_NE(c.console.output.find("  #2      TEST USER "), std::string::npos) << c.console.output;
    const std::string before_screen = c.console.output.substr(0, c.console.output.find("Ctrl-] detaches"));
    for (size_t at = 0, end; at < before_screen.size(); at = end + 1) {
        end = before_screen.find('\n', at);
        if (end == std::string::npos) end = before_screen.size();
        EXPECT_LE(end - at, 80u) << "within 79 columns and its CR: " << before_screen.substr(at, end - at);
    }
    EXPECT_TRUE(pty_child_expect(c.all, &c.console, MENU_PROMPT)) << "the current screen is replayed";
    PtyChild second;
    std::vector<PtyChild*> all{&c.door, &c.console, &second};
    ASSERT_TRUE(pty_child_start(&second, {KESP_BINARY, "--console", "2"}, c.dir));
    ASSERT_TRUE(pty_child_wait_exit(all, &second));
    EXPECT_EQ(pty_child_result(second), 1) << "one console at a time";
    EXPECT_NE(second.output.find("another console is attached"), std::string::npos) << second.output;
    pty_child_stop(&second);

    const long t0 = c.last_time_shown();
    ASSERT_GT(t0, 0) << c.door.output;
    pty_child_send(&c.console, XTERM_F8);
    ASSERT_TRUE(c.time_left_moves(t0 + 250, true));
    const long t1 = c.time_at_next_prompt();
    EXPECT_GE(t1, t0 + 290) << "F8 at the console gives five minutes";
    EXPECT_LE(t1, t0 + 300);
    EXPECT_TRUE(pty_child_expect(c.all, &c.console, MENU_PROMPT)) << "the console sees what the caller sees";

    pty_child_send(&c.console, XTERM_F7);
    ASSERT_TRUE(c.time_left_moves(t1 - 250, false));
    const long t2 = c.time_at_next_prompt();
    EXPECT_LE(t2, t1 - 295) << "F7 takes them";
    EXPECT_GE(t2, t1 - 310);

    pty_child_send(&c.console, XTERM_F10);
    ASSERT_TRUE(pty_child_expect(c.all, &c.door, "Chat Mode Engaged")) << c.door.output;
    ASSERT_TRUE(pty_child_expect(c.all, &c.console, "Chat Mode Engaged"));
    pty_child_send(&c.console, "hello from the sysop\r");
    EXPECT_TRUE(pty_child_expect(c.all, &c.door, "hello from the sysop")) << c.door.output;
    pty_child_send(&c.door, "hi there sysop\r");
    EXPECT_TRUE(pty_child_expect(c.all, &c.console, "hi there sysop")) << c.console.output;
    pty_child_send(&c.console, XTERM_F10);
    EXPECT_TRUE(pty_child_expect(c.all, &c.door, "Chat Mode Disengaged"));

    pty_child_send(&c.console, DETACH);
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.console));
    EXPECT_EQ(pty_child_result(c.console), 0);
    EXPECT_NE(c.console.output.find("detached"), std::string::npos) << c.console.output;
    EXPECT_GT(c.time_at_next_prompt(), 0) << "the call goes on after the detach";

    // A new console, then the caller leaves: the console closes, saying so.
    c.console = PtyChild{};
    ASSERT_TRUE(c.attach()) << c.console.output;
    pty_child_send(&c.door, "Q");
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.door));
    EXPECT_EQ(pty_child_result(c.door), 0);
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.console));
    EXPECT_EQ(pty_child_result(c.console), 0);
    EXPECT_NE(c.console.output.find("Returning to"), std::string::npos) << "the goodbye reaches the console";
    EXPECT_NE(c.console.output.find("has ended"), std::string::npos) << c.console.output;
    EXPECT_TRUE(console_sockets(c.dir).empty());
}

// However the door leaves, its socket goes with it; kill -9 leaves one
// behind, and the next call's door clears it away.
TEST(SysopConsole, NoSocketIsLeftBehind) {
    struct Case {
        const char* what;
        int signal;  // sent to the door at its menu; 0: the caller presses Q
        int result;  // exit code, or -signal
    } cases[] = {
        {"normal end", 0, 0},
        {"carrier loss", SIGHUP, 0},
        {"terminated", SIGTERM, -SIGTERM},
    };
    for (const Case& k : cases) {
        Call c;
        ASSERT_TRUE(c.at_menu()) << k.what << c.door.output;
        ASSERT_TRUE(c.attach()) << k.what;
        if (k.signal != 0)
            kill(c.door.pid, k.signal);
        else
            pty_child_send(&c.door, "Q");
        ASSERT_TRUE(pty_child_wait_exit(c.all, &c.door)) << k.what;
        EXPECT_EQ(pty_child_result(c.door), k.result) << k.what;
        EXPECT_TRUE(console_sockets(c.dir).empty()) << k.what;
        ASSERT_TRUE(pty_child_wait_exit(c.all, &c.console)) << k.what;
        EXPECT_EQ(pty_child_result(c.console), 0) << k.what;
        EXPECT_NE(c.console.output.find("has ended"), std::string::npos) << k.what << c.console.output;
    }

    Call c;
    ASSERT_TRUE(c.at_menu());
    const std::vector<std::string> stale = console_sockets(c.dir);
    kill(c.door.pid, SIGKILL);
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.door));
    EXPECT_EQ(console_sockets(c.dir), stale) << "nothing can remove it at kill -9";
    pty_child_stop(&c.door);
    c.door = PtyChild{};
    ASSERT_TRUE(c.start_door());
    ASSERT_TRUE(pty_child_expect(c.all, &c.door, EXTRA_SCREENS));
    const std::vector<std::string> now = console_sockets(c.dir);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now, stale) << "the stale socket is replaced by the new call's";
    ASSERT_TRUE(c.attach()) << c.console.output;
    pty_child_send(&c.door, "N");
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.door));
    EXPECT_EQ(pty_child_result(c.door), 0);
    EXPECT_TRUE(console_sockets(c.dir).empty());
}

// A console that attaches and then never reads: the caller's output goes
// on regardless, and when it reads at last it is told it missed some.
TEST(SysopConsole, AConsoleThatNeverReadsHoldsNothingUp) {
    Call c;
    ASSERT_TRUE(c.at_menu());
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", c.socket_path().c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(send(fd, "@", 1, 0), 1);
    // Far more menus than the console's socket and buffer hold.
    const size_t before = c.door.output.size();
    for (int round = 0; round < 20; ++round) {
        pty_child_send(&c.door, std::string(100, '?'));
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(pty_child_expect(c.all, &c.door, MENU_PROMPT)) << round;
    }
    const size_t listed = c.door.output.size() - before;
    ASSERT_GT(listed, 400000u) << "the listing is too short to fill the console";

    // The console reads at last: what fitted, then the notice.  The door
    // sends more only when it next waits, so the caller keeps it waiting.
    std::string seen;
    const auto read_console = [&](int ms) {
        char buf[65536];
        for (int i = 0; i < ms / 20; ++i) {
            pty_children_pump(c.all, 10);
            struct pollfd p {fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t r = read(fd, buf, sizeof buf);
            if (r <= 0) return;
            seen.append(buf, static_cast<size_t>(r));
        }
    };
    const char notice[] = "some of the call's output was missed";
    for (int i = 0; i < 100 && seen.find(notice) == std::string::npos; ++i) read_console(100);
    EXPECT_NE(seen.find(notice), std::string::npos);
    EXPECT_LT(seen.size(), listed) << "what did not fit was dropped";
    pty_child_send(&c.door, "Q");
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.door, 60000)) << "the door never waits for its console";
    EXPECT_EQ(pty_child_result(c.door), 0);
    read_console(2000);
    close(fd);
    EXPECT_NE(seen.find("Returning to", seen.find(notice)), std::string::npos) << "what came after the gap is there";
}

// One user on two nodes: the console names either call by node or by
// process, never picks one by itself, and says so with exit code 1.
TEST(SysopConsole, NamesACallByNodeOrProcess) {
    Call c;
    PtyChild second_door;
    std::vector<PtyChild*> doors{&c.door, &second_door};
    setenv("WWIV_INSTANCE", "1", 1);
    const bool first = c.start_door();
    setenv("WWIV_INSTANCE", "2", 1);
    const bool second = pty_child_start(&second_door, {KESP_BINARY, "CHAIN.TXT"}, c.dir);
    unsetenv("WWIV_INSTANCE");
    ASSERT_TRUE(first && second);
    for (PtyChild* d : doors) {
        ASSERT_TRUE(pty_child_expect(doors, d, EXTRA_SCREENS)) << d->output;
        pty_child_send(d, "Y");
        ASSERT_TRUE(pty_child_expect(doors, d, MENU_PROMPT));
    }
    ASSERT_TRUE(wait_for_console_sockets(doors, c.dir, 2));

    const struct {
        std::vector<std::string> args;
        const char* said;
    } unnamed[] = {
        {{"--console"}, "kesp: 2 calls are in progress; name one: kesp --console USER, --node N or --pid P.\r\n"},
        {{"--console", "2"}, "kesp: 2 calls are of user #2; name one by --node N or --pid P.\r\n"},
        {{"--console", "--node", "5"}, "kesp: no call of node 5 is in progress.\r\n"},
    };
    for (const auto& u : unnamed) {
        PtyChild console;
        std::vector<PtyChild*> all{&c.door, &second_door, &console};
        std::vector<std::string> argv{KESP_BINARY};
        argv.insert(argv.end(), u.args.begin(), u.args.end());
        ASSERT_TRUE(pty_child_start(&console, argv, c.dir));
        ASSERT_TRUE(pty_child_wait_exit(all, &console));
        EXPECT_EQ(pty_child_result(console), 1) << console.output;
        EXPECT_NE(console.output.find(u.said), std::string::npos) << console.output;
        EXPECT_NE(console.output.find("\r\n  1     "), std::string::npos) << "node 1 listed: " << console.output;
        EXPECT_NE(console.output.find("\r\n  2     "), std::string::npos) << "node 2 listed: " << console.output;
    }

    // By node the second call, by process the first.
    const std::string first_pid = std::to_string(c.door.pid);
    const struct {
        std::vector<std::string> args;
        const char* node;
    } named[] = {{{"--node=2"}, "2"}, {{"--pid", first_pid}, "1"}};
    for (const auto& n : named) {
        PtyChild console;
        std::vector<PtyChild*> all{&c.door, &second_door, &console};
        std::vector<std::string> argv{KESP_BINARY, "--console"};
        argv.insert(argv.end(), n.args.begin(), n.args.end());
        ASSERT_TRUE(pty_child_start(&console, argv, c.dir));
        ASSERT_TRUE(pty_child_expect(all, &console, "Ctrl-] detaches")) << console.output;
        EXPECT_NE(console.output.find("Watching the call of TEST USER (user #2) on node " + std::string(n.node) + "."),
                  std::string::npos)
            << console.output;
        EXPECT_TRUE(pty_child_expect(all, &console, MENU_PROMPT)) << "its screen is replayed";
        pty_child_send(&console, DETACH);
        ASSERT_TRUE(pty_child_wait_exit(all, &console));
        EXPECT_EQ(pty_child_result(console), 0);
        EXPECT_NE(console.output.find("Console detached; the call of TEST USER (user #2) goes on."),
                  std::string::npos)
            << console.output;
    }
    pty_child_stop(&second_door);
}

// Another user's console: the socket's mode keeps it out, and the door
// refuses it even when the mode would let it in.
// A process of another user (nobody), forked: connects to path, asks to
// attach and returns the door's answer line ("" when none).  It goes into
// the socket's folder before it becomes nobody, as a sysop's shell would
// stand there: the folders above (a private TMPDIR) need not let it pass.
std::string attach_as_nobody(const std::string& path) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return "";
    const size_t cut = path.rfind('/');
    const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        if (chdir(folder.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", name.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
        const char ask = '@';
        if (write(fd, &ask, 1) != 1) _exit(1);
        char buf[256];
        struct pollfd p {fd, POLLIN, 0};
        const ssize_t n = poll(&p, 1, 5000) == 1 ? read(fd, buf, sizeof buf) : 0;
        if (n > 0 && write(pipe_fds[1], buf, static_cast<size_t>(n)) != n) _exit(1);
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string answer;
    char buf[256];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    waitpid(pid, nullptr, 0);
    return answer;
}

TEST(SysopConsole, AnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a console as another user";
    const char* setpriv = "/usr/bin/setpriv";
    if (access(setpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv";
    const std::vector<std::string> as_nobody = {setpriv,       "--reuid=nobody", "--regid=nogroup",
                                                "--clear-groups", KESP_BINARY,   "--console"};
    Call c;
    chmod(c.dir.c_str(), 0755);
    ASSERT_TRUE(c.at_menu());

    // Another user's console takes no socket of the sysop's for a call.
    PtyChild stranger;
    std::vector<PtyChild*> all{&c.door, &stranger};
    ASSERT_TRUE(pty_child_start(&stranger, as_nobody, c.dir));
    ASSERT_TRUE(pty_child_wait_exit(all, &stranger));
    EXPECT_EQ(pty_child_result(stranger), 1) << stranger.output;
    const std::string name = console_sockets(c.dir).front();
    EXPECT_NE(stranger.output.find(name + " belongs to uid 0; skipped"), std::string::npos) << stranger.output;
    EXPECT_NE(stranger.output.find("the call in progress here is another user's, not nobody's"), std::string::npos)
        << stranger.output;
    EXPECT_EQ(stranger.output.find("no call is in progress"), std::string::npos) << stranger.output;

    // With the socket opened to all, the door's own check stops another
    // user who connects; the sysop's console hears of it.
    ASSERT_TRUE(c.attach());
    chmod(c.socket_path().c_str(), 0666);
    EXPECT_NE(attach_as_nobody(c.socket_path()).find("not yours"), std::string::npos);
    EXPECT_TRUE(pty_child_expect(c.all, &c.console, "Console refused: uid ")) << c.console.output;
    EXPECT_EQ(c.door.output.find("Console refused"), std::string::npos) << "the caller hears nothing of it";
    pty_child_send(&c.door, "Q");
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.door));
    EXPECT_EQ(pty_child_result(c.door), 0);
}

// Listeners of another user beside a real call: one at a socket that user
// owns, one at a socket of the sysop's own that a process of that user
// answers.  Both would pose as calls (one as user #2 itself), with
// terminal commands in their handles and screens.
pid_t start_strangers(const std::string& dir) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const char* names[] = {"kesp-3-424243.sock", "kesp-2-424242.sock"};
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s/%s", dir.c_str(), names[i]);
        fds[i] = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fds[i] < 0 || bind(fds[i], reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(1);
        if (i == 0 && (chown(a.sun_path, 65534, 65534) != 0 || listen(fds[i], 8) != 0)) _exit(1);
    }
    // The peer's credentials are the listener's as it starts listening.
    if (setgid(65534) != 0 || setuid(65534) != 0 || listen(fds[1], 8) != 0) _exit(1);
    for (;;) {
        struct pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents) continue;
            const int conn = accept(fds[i], nullptr, nullptr);
            if (conn < 0) continue;
            char ask = 0;
            if (read(conn, &ask, 1) == 1) {
                char line[200];
                const int n = ask == '?' ? std::snprintf(line, sizeof line, "CALL %d 3600 %lld EVIL\x1b]0;own\x07\n",
                                                         3 - i, static_cast<long long>(std::time(nullptr)))
                                         : std::snprintf(line, sizeof line, "OK\n\x1b]0;pwned\x07");
                if (write(conn, line, static_cast<size_t>(n)) != n) {
                }
            }
            close(conn);
        }
    }
}

TEST(SysopConsole, TakesOnlyItsOwnUsersCalls) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    Call c;
    Board b = default_board();
    remote_caller_now(b);
    // The door itself sends ESC as '?'; C1 is the client's to show.
    set_drop(b, DROP_HANDLE, "ODD\x9b" "1\xc2\x9d" "2\x1b" "3");
    ASSERT_EQ(write_board(b, c.dir), 0);
    ASSERT_TRUE(c.at_menu()) << c.door.output;
    const pid_t strangers = start_strangers(c.dir);
    ASSERT_GT(strangers, 0);
    ASSERT_TRUE(wait_for_console_sockets(c.all, c.dir, 3));

    const bool attached = c.attach();
    kill(strangers, SIGKILL);
    waitpid(strangers, nullptr, 0);
    ASSERT_TRUE(attached) << c.console.output;
    const std::string& out = c.console.output;
    EXPECT_NE(out.find("kesp-3-424243.sock belongs to uid 65534; skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("kesp-2-424242.sock is answered by uid 65534; skipped"), std::string::npos) << out;
    EXPECT_NE(out.find("Watching the call of ODD.1..2?3 (user #2)."), std::string::npos) << out;
    const std::string own_text = out.substr(0, out.find("Ctrl-] detaches"));
    EXPECT_NE(own_text.find("  #2      ODD.1..2?3  "), std::string::npos) << own_text;
    EXPECT_EQ(own_text.find("EVIL"), std::string::npos) << own_text;
    for (const char* control : {"\x1b", "\x9b", "\xc2\x9d", "\x07"})
        EXPECT_EQ(own_text.find(control), std::string::npos) << testing::PrintToString(own_text);
    EXPECT_EQ(out.find("pwned"), std::string::npos) << out;
    pty_child_send(&c.console, DETACH);
    ASSERT_TRUE(pty_child_wait_exit(c.all, &c.console));
    for (const char* name : {"/kesp-3-424243.sock", "/kesp-2-424242.sock"}) unlink((c.dir + name).c_str());
}

}  // namespace
