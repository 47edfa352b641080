// The pseudo-terminal runner (see pty_run.h).
#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "board/board.h"

namespace {

// The clock is monotonic, so resetting the machine's time during a run neither fires the timeout
// early nor puts it off.
int64_t now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool same_modes(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// User + system CPU seconds of a running child, from /proc; -1 if unknown.
double child_cpu(pid_t pid) {
    // Searching for the last ')' also copes with a program name that itself contains one. The two
    // counts are in clock ticks: at 100 ticks a second, 120 user and 30 system ticks give 1.5
    // seconds.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the name may hold blanks
    if (p == nullptr) return -1;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads what the program wrote for up to wait_ms; false once nothing
// more can come.
bool pump(int master, std::string& out, int wait_ms) {
    struct pollfd p {master, POLLIN, 0};
    // A quiet terminal is not the end: a poll that times out or is interrupted returns true with
    // nothing added, so callers that need to know compare the output's size.
    if (poll(&p, 1, wait_ms) <= 0) return true;
    char buf[4096];
    const ssize_t r = read(master, buf, sizeof buf);
    if (r > 0) {
        out.append(buf, static_cast<size_t>(r));
        return true;
    }
    // Once every slave end is closed, Linux fails a master's read with EIO, which gives false here
    // as end of file does. EINTR and EAGAIN only mean "not now".
    return r < 0 && (errno == EINTR || errno == EAGAIN);
}

// One write may take only part of the bytes, so put marks how far the sending has come. An error
// other than EINTR ends it quietly.
void send_all(int master, const std::string& bytes) {
    size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t r = write(master, bytes.data() + put, bytes.size() - put);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        put += static_cast<size_t>(r);
    }
}

// Splits off the program into a process group of its own, which is not the
// terminal's foreground group; this process stays as the session's leader
// and ends the way the program does.
void run_in_background() {
    // Only the new child returns, to go on to execv in run_child. The parent stays in this
    // function until the program ends, then passes its fate on to pty_run's wait4.
    const pid_t program = fork();
    if (program == 0) {
        setpgid(0, 0);
        return;
    }
    int status = 0;
    if (program < 0 || waitpid(program, &status, 0) != program) _exit(125);
    if (WIFSIGNALED(status)) {
        // The signal may be among the ignored ones set up before the fork, and raise() would then
        // do nothing. The default action lets it end this process too.
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

[[noreturn]] void run_child(int slave, int stdin_read, const std::string& program,
                            const std::vector<std::string>& args, const PtyOptions& options) {
    // Only a session leader without a controlling terminal can acquire one, so setsid() must come
    // before TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    if (stdin_read >= 0) {
        dup2(stdin_read, 0);
        close(stdin_read);
    } else if (options.stdin_null) {
        const int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
    } else {
        dup2(slave, 0);
    }
    dup2(slave, 1);
    dup2(slave, 2);
    // A slave numbered 0 to 2 is itself one of the standard descriptors by now, and closing it
    // would take that stream from the program.
    if (slave > 2) close(slave);
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(126);
    // Ignored signals stay ignored across both fork and execv, so setting them here reaches the
    // program in either mode.
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    if (options.background) run_in_background();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv returns only on failure. Exit code 127 then tells a program that could not be started
    // from a folder that could not be entered (126) or a failed background run (125).
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

PtyRun pty_run(const std::string& program, const std::vector<std::string>& args,
               const std::vector<PtyStep>& script, const PtyOptions& options) {
    PtyRun run;
    int master = -1, slave = -1;
    struct winsize ws {};
    ws.ws_row = 24;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return run;
    struct termios before {};
    // Read before the fork, so the program cannot have changed the modes yet.
    tcgetattr(slave, &before);

    int caller[2] = {-1, -1};
    // If the pipe cannot be made, both ends stay -1: the program gets its usual standard input,
    // and to_stdin steps type at the terminal instead.
    if (options.stdin_pipe && pipe(caller) != 0) caller[0] = caller[1] = -1;
    // A write to the pipe of a program that has already left must not end us.
    struct sigaction ignore {}, old_pipe {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe);

    const int64_t start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) {
        close(master);
        close(slave);
        for (int fd : caller)
            if (fd >= 0) close(fd);
        sigaction(SIGPIPE, &old_pipe, nullptr);
        return run;
    }
    if (pid == 0) {
        close(master);
        // The program must not hold the writing end of its own input, or closing ours would never
        // give it end of file.
        if (caller[1] >= 0) close(caller[1]);
        run_child(slave, caller[0], program, args, options);
    }
    if (caller[0] >= 0) close(caller[0]);
    run.started = true;
    // Non-blocking, so neither a read nor a write on the master can hold up the loop past its
    // timeout.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    size_t search_from = 0;
    bool reading = true;
    // An empty script counts as done at the start, so exit_after_script_ms then measures the whole
    // run.
    int64_t script_done_at = script.empty() ? start : -1;
    int status = 0;
    struct rusage usage {};
    double pause_cpu = 0;
    bool pause_known = true;
    for (;;) {
        if (now_ms() - start > options.timeout_ms) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        if (run.steps_done < script.size()) {
            const PtyStep& step = script[run.steps_done];
            // The search begins behind the previous match, so two steps waiting for the same
            // prompt need it to appear twice.
            const size_t at = run.output.find(step.wait_for, search_from);
            if (at != std::string::npos) {
                search_from = at + step.wait_for.size();
                if (step.pause_ms > 0) {
                    const double cpu0 = child_cpu(pid);
                    const int64_t until = now_ms() + step.pause_ms;
                    // pump() returns as soon as some output arrives, so the wait is repeated with
                    // the time that remains.
                    while (now_ms() < until) {
                        if (reading)
                            pump(master, run.output, static_cast<int>(until - now_ms()));
                        else
                            poll(nullptr, 0, static_cast<int>(until - now_ms()));
                    }
                    const double cpu1 = child_cpu(pid);
                    // One failed reading spoils the sum, and pause_cpu_seconds then keeps its -1.
                    if (cpu0 < 0 || cpu1 < 0) pause_known = false;
                    pause_cpu += cpu1 - cpu0;
                }
                send_all(step.to_stdin && caller[1] >= 0 ? caller[1] : master, step.send);
                if (step.signal != 0) kill(pid, step.signal);
                if (step.close_stdin && caller[1] >= 0) {
                    close(caller[1]);
                    caller[1] = -1;
                }
                reading = reading && !step.stop_reading;
                ++run.steps_done;
                if (run.steps_done == script.size()) script_done_at = now_ms();
                // The next step may match text that has already arrived, so it is tried before any
                // more waiting.
                continue;
            }
        }
        if (reading)
            pump(master, run.output, 20);
        else
            poll(nullptr, 0, 20);
        const pid_t w = wait4(pid, &status, WNOHANG, &usage);
        if (w == pid) {
            run.exited = true;
            run.elapsed_ms = now_ms() - start;
            if (script_done_at >= 0) run.exit_after_script_ms = now_ms() - script_done_at;
            // The parent still holds the slave open, so what is left can be read.
            while (true) {
                // pump() also returns true when nothing came, so an unchanged size after 50 ms is
                // what ends the draining.
                const size_t had = run.output.size();
                if (!pump(master, run.output, 50) || run.output.size() == had) break;
            }
            break;
        }
    }
    if (run.exited) {
        if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            // exited means that the program left by itself, so a death by signal takes it back.
            run.exited = false;
            run.signal = WTERMSIG(status);
        }
    }
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (pause_known) run.pause_cpu_seconds = pause_cpu;
    struct termios after {};
    run.modes_restored = tcgetattr(slave, &after) == 0 && same_modes(before, after);
    close(master);
    close(slave);
    if (caller[1] >= 0) close(caller[1]);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return run;
}

void log_on_now(Board& b) {
    const time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    // The drop file field holds seconds since local midnight: 13:05:09 becomes 46800 + 300 + 9 =
    // 47109.
    set_drop(b, DROP_LOGON_TIME, std::to_string(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec));
}
