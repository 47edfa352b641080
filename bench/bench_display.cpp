// Text display to a caller who reads as fast as the machine lets them: a
// 16 MiB bulletin of 72-character lines with colour codes, shown through
// the POSIX platform into a pipe that a thread drains, with ANSI at 80
// columns: show_text_file (a bulletin, R), and show_file after the
// caller's "C" at the first page (required reading in continuous mode).
// The yardstick writes the very bytes the display sent, with write() in
// 4 KiB pieces, into the same kind of pipe drained by the same reader;
// the summary also shows those writes half a microsecond apart, the floor
// of any writer that does work between its writes.
//
// Google Benchmark shows the rates; a summary then prints each display's
// time against the yardstick's (goal: at most 2x), as the best and the
// middle of several rounds taken in turn, and the spread of each, since a
// shared machine moves the yardstick most of all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "board/call_info.h"
#include "control/door_state.h"
#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "term/display.h"
#include "term/output.h"

namespace {

constexpr size_t kFileBytes = 16u << 20;
constexpr size_t kPiece = 4096;

// Sysop text as bulletins have it: words, a colour code now and then.
std::string bulletin_text() {
    static const char* const words[] = {"the", "board", "rules", "callers", "message", "\x03" "1net\x03" "0",
                                        "files", "sysop", "upload", "\x03" "3ratio\x03" "0", "chat", "time"};
    std::string s;
    s.reserve(kFileBytes + 128);
    unsigned seed = 7;
    while (s.size() < kFileBytes) {
        size_t line = 0;
        while (line < 72) {
            seed = seed * 1103515245u + 12345u;
            const char* w = words[(seed >> 16) % (sizeof words / sizeof words[0])];
            s += w;
            s += ' ';
            line += std::strlen(w) + 1;
        }
        s += "\r\n";
    }
    return s;
}

// The bulletin in a folder of its own, removed however the program ends.
struct BulletinFile {
    std::string dir, path;
    BulletinFile() {
        dir = (std::filesystem::temp_directory_path() / "kesp-bench-display-XXXXXX").string();
        if (mkdtemp(&dir[0]) == nullptr) std::perror("mkdtemp");
        path = dir + "/BULLETIN.TXT";
        FILE* f = std::fopen(path.c_str(), "wb");
        const std::string text = bulletin_text();
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::perror(path.c_str());
        if (f) std::fclose(f);
    }
    ~BulletinFile() { std::filesystem::remove_all(dir); }
};

const std::string& bulletin_path() {
    static const BulletinFile file;
    return file.path;
}

// The caller's side: standard output into a pipe that a thread reads as
// fast as it can, standard input a pipe it types into.  Both
// standard descriptors come back at finish().
struct Caller {
    int out[2] = {-1, -1}, in[2] = {-1, -1};
    int saved_out = -1, saved_in = -1;
    long long received = 0;
    bool paged;
    std::string* copy = nullptr;  // everything read, when wanted
    std::thread reader;

    explicit Caller(bool answer_page = false, std::string* keep = nullptr) : paged(answer_page), copy(keep) {
        if (pipe(out) != 0 || pipe(in) != 0) std::perror("pipe");
        std::fflush(stdout);
        saved_out = dup(1);
        saved_in = dup(0);
        dup2(out[1], 1);
        dup2(in[0], 0);
        close(out[1]);
        close(in[0]);
        reader = std::thread([this] {
            pthread_setname_np(pthread_self(), "caller");
            read_all();
        });
        reset_posix_term();
        platform = posix_platform();
    }
    // Reads everything; answers the first page prompt with "C" when paged
    // (a key typed ahead would be taken by the abort check of the text).
    void read_all() {
        static char buf[64 * 1024 + 32];
        static const char prompt[] = "ext Page: ";
        const size_t keep = sizeof prompt - 2;
        size_t held = 0;
        bool answered = false;
        for (ssize_t n; (n = read(out[0], buf + held, sizeof buf - 32)) > 0;) {
            received += n;
            if (copy != nullptr) copy->append(buf + held, static_cast<size_t>(n));
            const size_t len = held + static_cast<size_t>(n);
            if (!answered && paged && std::search(buf, buf + len, prompt, prompt + keep) != buf + len) {
                answered = true;
                if (write(in[1], "C", 1) != 1) std::perror("type");
            }
            held = len < keep ? len : keep;
            std::memmove(buf, buf + len - held, held);
        }
    }
    // Everything sent and read; the bytes the caller received.
    long long finish() {
        platform.flush();
        reset_posix_term();  // lets go of the platform's own opening of the pipe
        dup2(saved_out, 1);
        dup2(saved_in, 0);
        close(saved_out);
        close(saved_in);
        reader.join();
        close(out[0]);
        close(in[1]);
        return received;
    }
};

// A bulletin shown to an 80-column ANSI caller; paged: show_file, which
// the caller lets run on at the first page prompt.  keep: what was sent.
long long run_display(bool paged, std::string* keep = nullptr) {
    Caller c(paged, keep);
    door_reset_state();
    call_info.ansi = 1;
    call_info.screen_width = 80;
    call_info.screen_lines = 24;
    call_info.seconds_left = 86400;  // with a day to go, whenever the bench runs
    call_info.logon_time = 0;
    if (paged) {
        show_file(bulletin_path().c_str());
    } else {
        show_text_file(bulletin_path().c_str());
    }
    return c.finish();
}

// What show_text_file sends, for the yardstick to write.
const std::string& display_output() {
    static const std::string sent = [] {
        std::string s;
        run_display(false, &s);
        return s;
    }();
    return sent;
}

// Busy for us microseconds.
void busy_for(double us) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() < us) {
    }
}

// The same bytes, written as fast as write() takes them; with us > 0,
// each write after that many microseconds of busy work: what any writer
// that makes its bytes between writes pays.  A reader that drains the
// pipe faster than the writer fills it sleeps between writes and must be
// woken for each, which back-to-back writes never need; where waking a
// thread is dear (a virtual machine), a fraction of a microsecond between
// writes already costs more than all the writing.
long long run_yardstick(double us = 0) {
    const std::string& bytes = display_output();
    Caller c;
    for (size_t at = 0; at < bytes.size();) {
        if (us > 0) busy_for(us);
        const size_t n = bytes.size() - at < kPiece ? bytes.size() - at : kPiece;
        const ssize_t r = write(1, bytes.data() + at, n);
        if (r <= 0) break;
        at += static_cast<size_t>(r);
    }
    return c.finish();
}

long long display_bytes() { return static_cast<long long>(display_output().size()); }

void BM_Yardstick4KiBWrites(benchmark::State& state) {
    const long long bytes = display_bytes();
    for (auto _ : state) benchmark::DoNotOptimize(run_yardstick());
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ShowTextFile(benchmark::State& state) {
    long long bytes = 0;
    for (auto _ : state) bytes += run_display(false);
    state.SetBytesProcessed(bytes);
}

void BM_ShowFileContinuous(benchmark::State& state) {
    long long bytes = 0;
    for (auto _ : state) bytes += run_display(true);
    state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Yardstick4KiBWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowTextFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowFileContinuous)->Unit(benchmark::kMillisecond);

template <typename Fn>
double run_ms(Fn fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Times of one kind of run, taken in turn with the others.
struct Times {
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double middle() const {
        std::vector<double> m = ms;
        std::sort(m.begin(), m.end());
        return m[m.size() / 2];
    }
    double worst() const { return *std::max_element(ms.begin(), ms.end()); }
};

void print_row(const char* name, const Times& t, const Times& yard, long long bytes) {
    std::printf("%-26s %8.2f %8.2f %8.2f %9.1f %7.2fx %7.2fx\n", name, t.best(), t.middle(), t.worst(),
                static_cast<double>(bytes) / t.best() / 1e3, t.best() / yard.best(), t.middle() / yard.middle());
}

constexpr double kSpacingUs = 0.5;

void print_ratios() {
    const long long bytes = display_bytes();
    constexpr int kRounds = 11;
    Times yard, spaced, text, paged;
    for (int round = 0; round < kRounds; ++round) {
        yard.ms.push_back(run_ms([] { run_yardstick(); }));
        spaced.ms.push_back(run_ms([] { run_yardstick(kSpacingUs); }));
        text.ms.push_back(run_ms([] { run_display(false); }));
        paged.ms.push_back(run_ms([] { run_display(true); }));
    }
    std::printf("\nA %zu KiB bulletin to a caller reading as fast as it can (%lld bytes sent; %d rounds)\n",
                kFileBytes / 1024, bytes, kRounds);
    std::printf("%-26s %8s %8s %8s %9s %8s %8s\n", "ms", "best", "middle", "worst", "MB/s", "best", "middle");
    print_row("write() in 4 KiB pieces", yard, yard, bytes);
    print_row("the same, 0.5 us apart", spaced, yard, bytes);
    print_row("show_text_file", text, yard, bytes);
    print_row("show_file, continuous", paged, yard, bytes);
    std::printf("goal: at most 2.00x\n");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_ratios();
    benchmark::Shutdown();
    return 0;
}
