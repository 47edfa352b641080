// Text display to a caller who reads as fast as the machine lets them: a
// 16 MiB bulletin of 72-character lines with colour codes, shown through
// the POSIX platform into a pipe that a thread drains, with ANSI at 80
// columns: show_text_file (a bulletin, R), and show_file after the
// caller's "C" at the first page (required reading in continuous mode).
// The yardstick is cat of the same file into the same kind of pipe,
// drained by the same reader: the same job, done by a program that does
// nothing else.
//
// Google Benchmark shows the rates; a summary then prints each display's
// time against cat's (goal: at most 2x), runs of the two taken in turn,
// as the ratio of the best of each and of the medians.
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
#include "caller.h"
#include "paired.h"
#include "platform/platform.h"
#include "platform/posix_internal.h"
#include "term/display.h"
#include "term/output.h"

namespace {

constexpr size_t FILE_BYTES = 16u << 20;

// Sysop text as bulletins have it: words, a colour code now and then.
std::string bulletin_text() {
    static const char* const words[] = {"the", "board", "rules", "callers", "message", "\x03" "1net\x03" "0",
                                        "files", "sysop", "upload", "\x03" "3ratio\x03" "0", "chat", "time"};
    std::string s;
    s.reserve(FILE_BYTES + 128);
    unsigned seed = 7;
    while (s.size() < FILE_BYTES) {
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

long long run_cat() { return cat_to_caller(bulletin_path()); }

void BM_Cat(benchmark::State& state) {
    long long bytes = 0;
    for (auto _ : state) bytes += run_cat();
    state.SetBytesProcessed(bytes);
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

BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShowTextFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowFileContinuous)->Unit(benchmark::kMillisecond);

void print_ratios() {
    constexpr int ROUNDS = 11;
    const Paired text = time_in_turn(ROUNDS, [] { run_display(false); }, [] { run_cat(); });
    const Paired paged = time_in_turn(ROUNDS, [] { run_display(true); }, [] { run_cat(); });
    std::printf("\nA %zu KiB bulletin to a caller reading as fast as it can, beside cat of the file (%d rounds)\n",
                FILE_BYTES / 1024, ROUNDS);
    print_paired_heading("door", "cat");
    print_paired("show_text_file", text, "goal: at most 2x");
    print_paired("show_file, continuous", paged, "goal: at most 2x");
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
