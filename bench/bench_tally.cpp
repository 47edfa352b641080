// The pass over USER.LST on generated boards of 1,000, 10,000 and 65,535
// users, against reading the same file the way cat does, file in the page
// cache; and the door's peak resident memory for a whole call with every
// statistics screen on boards of 1,000 and 65,535 users.
//
// Google Benchmark shows the timings; after them a summary prints the
// pass-to-cat ratio from runs taken in turn, the best and the median of the
// pairs (goal: at most 1.5x at 65,535 users), and the memory
// figures (goal: at most 4 MiB, and within 256 KiB of each other).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "control/main_menu.h"
#include "platform/platform.h"
#include "stats/tally.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

const int SIZES[] = {1000, 10000, 65535};

// A well-mixed number from a user number and a field's salt.
uint32_t mix(uint32_t n, uint32_t salt) {
    uint32_t x = n * 0x9E3779B1u ^ salt * 0x85EBCA77u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

// A user with varied statistics in no particular order, as on a real
// board, so the tables and columns keep changing.
void fill_user(UserRec& u, uint32_t n) {
    u.set_text(USER_HANDLE, "USER NUMBER " + std::to_string(n))
        .set_u8(USER_SECURITY_LEVEL, n == 1 ? 255 : 20 + mix(n, 1) % 200)
        .set_u8(USER_GENDER, mix(n, 2) % 3 ? 'M' : 'F')
        .set_u8(USER_AGE, 14 + mix(n, 3) % 70)
        .set_u8(USER_BIRTH_MONTH, 1 + mix(n, 4) % 12)
        .set_u8(USER_BIRTH_DAY, 1 + mix(n, 5) % 28)
        .set_u8(USER_BIRTH_YEAR, 40 + mix(n, 6) % 60)
        .set_u16(USER_POSTS, mix(n, 7) % 60000)
        .set_u16(USER_EMAIL_SENT, mix(n, 8) % 5000)
        .set_u16(USER_FEEDBACK_SENT, mix(n, 9) % 17)
        .set_u16(USER_NET_EMAIL, mix(n, 10) % 900)
        .set_u16(USER_LOGONS, mix(n, 11) % 65000)
        .set_float(USER_TIME_ONLINE, static_cast<float>(mix(n, 12) % 900000))
        .set_u16(USER_UPLOADS, mix(n, 13) % 4000)
        .set_u32(USER_KB_UPLOADED, mix(n, 14) % 50000000u)
        .set_u16(USER_DOWNLOADS, mix(n, 15) % 9000)
        .set_u32(USER_KB_DOWNLOADED, mix(n, 16) % 90000000u);
    if (mix(n, 17) % 97 == 0) u.set_u8(USER_INACTIVE_FLAGS, 1);
}

// A board with every statistics screen on and users 1..count; bulletins
// are off so that the call needs no answers but the menu's and the pauses'.
Board generated_board(int count, const LocalTime& today) {
    Board b = demo_board(today);
    set_switch(b, CFG_LINE_BULLETINS, false);
    set_switch(b, CFG_LINE_SHOW_SYSOP, true);
    b.users.assign(count + 1, UserRec());
    for (int n = 1; n <= count; ++n) fill_user(b.users[n], static_cast<uint32_t>(n));
    UserRec& caller = b.users[2];
    caller.set_text(USER_HANDLE, drop_line(b, DROP_HANDLE));
    for (int i = 0; i < 10; ++i) caller.set_u8(USER_COLORS + i, 7 + i).set_u8(USER_MONO_COLORS + i, 7);
    caller.set_u16(USER_STATUS_FLAGS, 2);
    int live = 0;
    for (int n = 1; n <= count; ++n) live += (b.users[n].raw[USER_INACTIVE_FLAGS] & 1) ? 0 : 1;
    put_u16(b.status, ST_USER_COUNT, static_cast<unsigned>(live));
    return b;
}

struct BoardDir {
    std::string dir;
    std::string user_list;
    uint16_t user_count;
};

std::map<int, BoardDir>& boards() {
    static std::map<int, BoardDir> made;
    return made;
}

const BoardDir& board_of(int count) {
    auto it = boards().find(count);
    if (it != boards().end()) return it->second;
    LocalTime today{};
    posix_platform().local_time(posix_platform().now(), &today);
    Board b = generated_board(count, today);
    BoardDir d{make_temp_dir(), "", get_u16(b.status, ST_USER_COUNT)};
    if (write_board(b, d.dir) != 0) std::fprintf(stderr, "cannot write the board in %s\n", d.dir.c_str());
    d.user_list = d.dir + "/data/USER.LST";
    return boards().emplace(count, d).first->second;
}

// The POSIX platform with the caller's output thrown away.
void install_quiet_posix() {
    platform = posix_platform();
    platform.write = [](const char*, size_t) {};
    platform.flush = [] {};
}

// cat's own loop: 128 KiB reads until the end of the file.
long cat_file(const std::string& path) {
    static char buf[128 * 1024];
    int h = platform.file_open(path.c_str(), FILE_READ);
    long total = 0, got;
    while ((got = platform.file_read(h, buf, sizeof buf)) > 0) total += got;
    platform.file_close(h);
    return total;
}

void prepare_pass(const BoardDir& d) {
    std::snprintf(call_info.data_dir, sizeof call_info.data_dir, "%s/data/", d.dir.c_str());
    host_status.user_count = d.user_count;
    event_config.top_ten_show_sysop = 1;
}

void run_pass() {
    reset_tally();
    tabulate_users();
}

void BM_Cat(benchmark::State& state) {
    install_quiet_posix();
    const BoardDir& d = board_of(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(cat_file(d.user_list));
    state.SetBytesProcessed(state.iterations() * (state.range(0) + 1) * 1024);
}

void BM_Tabulate(benchmark::State& state) {
    install_quiet_posix();
    const BoardDir& d = board_of(static_cast<int>(state.range(0)));
    prepare_pass(d);
    for (auto _ : state) {
        run_pass();
        benchmark::DoNotOptimize(user_tally.top_values[0][0]);
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) + 1) * 1024);
}

BENCHMARK(BM_Cat)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tabulate)->Arg(1000)->Arg(10000)->Arg(65535)->Unit(benchmark::kMicrosecond);

template <typename Fn>
double time_ms(Fn fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs taken in turn, cat then the pass, so that both meet the same state
// of the machine: the best of each, and the median of the pairs' ratios.
void print_ratios() {
    install_quiet_posix();
    constexpr int PAIRS = 25;
    std::printf("\nUSER.LST pass against cat of the same file (page cache, %d runs of each taken in turn)\n", PAIRS);
    std::printf("%8s %10s %10s %10s %10s %12s\n", "users", "file KiB", "cat ms", "pass ms", "best", "median pair");
    for (int count : SIZES) {
        const BoardDir& d = board_of(count);
        prepare_pass(d);
        double cat = 1e30, pass = 1e30;
        std::vector<double> ratios;
        for (int i = 0; i < PAIRS; ++i) {
            const double c = time_ms([&] { cat_file(d.user_list); });
            const double p = time_ms(run_pass);
            cat = std::min(cat, c);
            pass = std::min(pass, p);
            ratios.push_back(p / c);
        }
        std::printf("%8d %10d %10.3f %10.3f %9.2fx %11.2fx\n", count, (count + 1), cat, pass, pass / cat,
                    median(ratios));
    }
    std::printf("goal: at most 1.50x at 65535 users\n");
}

bool menu_has(char key) {
    for (int i = 0; i < menu_entry_count; ++i)
        if (menu_entries[i].key == key) return true;
    return false;
}

// A whole call: every statistics screen the menu has, About, then quit.
std::vector<PtyStep> every_screen_script() {
    std::vector<PtyStep> s;
    s.push_back({"extended information screens? ", "Y"});
    for (char key : std::string("SPTUYNA")) {
        if (!menu_has(key)) continue;
        s.push_back({"Which option", std::string(1, key)});
        if (key == 'T')
            for (int page = 0; page < 4; ++page) s.push_back({"[PAUSE]", " "});
    }
    s.push_back({"Which option", "Q"});
    s.push_back({"Returning to", ""});
    return s;
}

// Peak resident memory (KiB) of the door for one whole call, measured in a
// child of its own so the figures of different boards stay apart.
long peak_rss_kib(const BoardDir& d, bool& finished) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        PtyOptions o;
        o.dir = d.dir;
        o.timeout_ms = 60000;
        std::vector<PtyStep> script = every_screen_script();
        PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"}, script, o);
        struct rusage ru {};
        getrusage(RUSAGE_CHILDREN, &ru);
        long out[2] = {ru.ru_maxrss, r.exited && r.exit_code == 0 && r.steps_done == script.size() ? 1L : 0L};
        ssize_t w = write(fds[1], out, sizeof out);
        _exit(w == sizeof out ? 0 : 1);
    }
    close(fds[1]);
    long in[2] = {-1, 0};
    ssize_t got = read(fds[0], in, sizeof in);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    finished = got == sizeof in && in[1] == 1;
    return got == sizeof in ? in[0] : -1;
}

void print_memory() {
    std::printf("\nThe door's peak resident memory for a whole call with every statistics screen\n");
    std::printf("%8s %12s  %s\n", "users", "peak KiB", "call");
    long low = -1, high = -1;
    for (int count : {1000, 65535}) {
        bool finished = false;
        long kib = peak_rss_kib(board_of(count), finished);
        std::printf("%8d %12ld  %s\n", count, kib, finished ? "completed" : "DID NOT COMPLETE");
        (count == 1000 ? low : high) = kib;
    }
    std::printf("goal: at most 4096 KiB; difference %ld KiB (goal: at most 256 KiB)\n", high - low);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_ratios();
    print_memory();
    benchmark::Shutdown();
    return 0;
}
