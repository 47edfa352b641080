// System calls per shown line of a first call: the real door on the demo
// board (news, bulletins with one required, every screen), a caller who
// answers each prompt as it appears, the door's standard output a
// SOCK_SEQPACKET socket so that each write() it makes arrives as one
// packet.  Counts the writes, the lines the caller was shown and the
// one-byte writes (which may only be the echo of a typed key).
//
// Google Benchmark times the whole call; its counters and a summary give
// the figures (goal: at most one write per line, no one-byte write of text).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

constexpr int CALL_TIMEOUT_MS = 60000;

struct CallFigures {
    bool finished = false;
    long writes = 0;
    long lines = 0;
    std::vector<std::string> one_byte;  // what each one-byte write held
    std::string typed;                  // every key the caller typed
};

// What the caller types at each prompt, as it comes: every bulletin in
// turn, then Q; every menu screen in turn, then Q.
struct Caller {
    std::string menu = "SPTUYNRA";
    size_t next_screen = 0;
    int next_bulletin = 1;

    std::string answer(const std::string& seen, size_t& from) {
        struct Rule {
            const char* prompt;
            int kind;
        } rules[] = {{"[PAUSE]", 0}, {"[C]ontinue or [Q]uit: ", 1}, {"[C]ontinuous or [N]ext Page: ", 1},
                     {"View which bulletin", 2}, {"extended information screens? ", 3}, {"Which option", 4}};
        size_t best = std::string::npos;
        const Rule* rule = nullptr;
        for (const Rule& r : rules) {
            const size_t at = seen.find(r.prompt, from);
            if (at != std::string::npos && at < best) best = at, rule = &r;
        }
        if (rule == nullptr) return "";
        // A menu prompt ends with the time left and ": ".
        const size_t end = rule->kind == 4 ? seen.find(": ", best) : best + std::strlen(rule->prompt);
        if (end == std::string::npos) return "";
        from = end + (rule->kind == 4 ? 2 : 0);
        switch (rule->kind) {
            case 0: return " ";
            case 1: return "C";
            case 2: return next_bulletin <= 4 ? std::to_string(next_bulletin++) + "\r" : "Q\r";
            case 3: return "Y";
            default:
                next_bulletin = next_screen < menu.size() && menu[next_screen] == 'R' ? 1 : next_bulletin;
                return next_screen < menu.size() ? std::string(1, menu[next_screen++]) : "Q";
        }
    }
};

std::string make_board() {
    LocalTime today{};
    posix_platform().local_time(posix_platform().now(), &today);
    Board b = demo_board(today);
    log_on_now(b);
    const std::string dir = make_temp_dir();
    if (write_board(b, dir) != 0) std::fprintf(stderr, "cannot write the board in %s\n", dir.c_str());
    return dir;
}

[[noreturn]] void run_door(const std::string& dir, int in, int out) {
    setsid();  // no controlling terminal: no local keyboard but the pipe
    dup2(in, 0);
    dup2(out, 1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(KESP_BINARY, KESP_BINARY, "CHAIN.TXT", static_cast<char*>(nullptr));
    _exit(127);
}

CallFigures call_on(const std::string& dir);

// One first call, on a board of its own (a call remembers the visit).
CallFigures first_call() {
    const std::string dir = make_board();
    CallFigures f = call_on(dir);
    std::filesystem::remove_all(dir);
    return f;
}

CallFigures call_on(const std::string& dir) {
    CallFigures f;
    int keys[2], screen[2];
    if (pipe(keys) != 0 || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, screen) != 0) return f;
    const pid_t pid = fork();
    if (pid == 0) {
        close(keys[1]);
        close(screen[0]);
        run_door(dir, keys[0], screen[1]);
    }
    close(keys[0]);
    close(screen[1]);
    Caller caller;
    std::string seen;
    size_t answered_to = 0;
    static char packet[64 * 1024];
    for (int waited = 0; waited < CALL_TIMEOUT_MS;) {
        struct pollfd p {screen[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            waited += 100;
            continue;
        }
        const ssize_t n = recv(screen[0], packet, sizeof packet, 0);
        if (n <= 0) break;  // the door has gone
        ++f.writes;
        if (n == 1) f.one_byte.emplace_back(packet, 1);
        seen.append(packet, static_cast<size_t>(n));
        for (std::string keys_now; !(keys_now = caller.answer(seen, answered_to)).empty();) {
            f.typed += keys_now;
            if (write(keys[1], keys_now.data(), keys_now.size()) < 0) break;
        }
    }
    close(keys[1]);
    close(screen[0]);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    f.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && seen.find("Returning to") != std::string::npos;
    for (char c : seen) f.lines += c == '\n';
    return f;
}

void BM_FirstCall(benchmark::State& state) {
    CallFigures f;
    for (auto _ : state) f = first_call();
    state.counters["writes"] = static_cast<double>(f.writes);
    state.counters["lines"] = static_cast<double>(f.lines);
    state.counters["writes_per_line"] = f.lines ? static_cast<double>(f.writes) / static_cast<double>(f.lines) : 0;
    state.counters["one_byte_writes"] = static_cast<double>(f.one_byte.size());
    if (!f.finished) state.SkipWithError("the call did not reach its goodbye");
}

BENCHMARK(BM_FirstCall)->Unit(benchmark::kMillisecond)->Iterations(3);

void print_summary() {
    const CallFigures f = first_call();
    std::printf("\nA first call through news, bulletins and every screen (%s)\n",
                f.finished ? "completed" : "DID NOT COMPLETE");
    std::printf("  writes %ld, lines shown %ld: %.3f writes a line (goal: at most 1)\n", f.writes, f.lines,
                f.lines ? static_cast<double>(f.writes) / static_cast<double>(f.lines) : 0.0);
    std::string bytes;
    for (const std::string& b : f.one_byte) bytes += b[0] >= 32 && b[0] < 127 ? b : "\\x" + std::to_string(b[0]);
    std::printf("  one-byte writes %zu: \"%s\"; keys typed \"", f.one_byte.size(), bytes.c_str());
    for (char c : f.typed) std::printf(c == '\r' ? "\\r" : "%c", c);
    std::printf("\"\n  (goal: only echoes of typed keys)\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
