// How fast a large CALLOUT.NET loads, against `cat` of the same file in
// the same run: a generated 1 MiB file of about 37,000 records with
// options, windows and quoted texts.  Two baselines: the cat program
// itself (started through the shell, output to /dev/null), which the
// goal of at most 3x refers to, and cat's read loop done in-process,
// the floor no parser can reach.  Prints both ratios at the end.
//
// A second case loads a 64 MiB file of nothing but '@' (a record a byte,
// the worst a file can pack) and prints the process's peak resident size
// beside its time: the tables stay near the file's own size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "board/host_files.h"
#include "network/net_files.h"
#include "platform/platform.h"

namespace {

constexpr size_t kFileBytes = 1u << 20;

// The sort of file a well-connected board has: every record with a node
// and a quoted password, most with options and a calling window.
std::string generate_callout() {
    static const char* const options[] = {"", "-", "=", "+", "~", "& ", "!", "- =", "^", ";", "%", "/"};
    static const char* const texts[] = {"secret", "password", "letmein!", "ab12cd34", "hub-password", "zz9plural",
                                        "OpenSesame", "k3sp-node-pw"};
    std::string s;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    char rec[96];
    while (s.size() < kFileBytes) {
        unsigned r = next();
        int n = std::snprintf(rec, sizeof rec, "@%u %s%s", 1 + (next() * 2u) % 65535, options[r % 12],
                              options[(r >> 4) % 12]);
        if (r % 10 < 8) n += std::snprintf(rec + n, sizeof rec - n, " (%u)%u", next() % 24, next() % 24);
        n += std::snprintf(rec + n, sizeof rec - n, " \"%s\"", texts[next() % 8]);
        n += std::snprintf(rec + n, sizeof rec - n, "\r\n");
        s.append(rec, static_cast<size_t>(n));
    }
    s.resize(kFileBytes);
    return s;
}

struct Fixture {
    std::string dir;
    std::string path;
    long records = 0;
};

Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        auto base = std::filesystem::temp_directory_path() / ("kesp-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(base);
        x.dir = base.string() + "/";
        x.path = x.dir + "CALLOUT.NET";
        std::ofstream(x.path, std::ios::binary) << generate_callout();
        platform = posix_platform();
        networks = static_cast<NetworkEntry*>(std::calloc(1, sizeof(NetworkEntry)));
        std::snprintf(networks[0].directory, sizeof networks[0].directory, "%s", x.dir.c_str());
        networks[0].node_number = 1;
        network_count = 1;
        select_network(0);
        load_callout();
        x.records = networks[0].callout_count;
        return x;
    }();
    return f;
}

void BM_LoadCallout(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        load_callout();
        benchmark::DoNotOptimize(networks[0].callouts);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
    state.counters["records"] = static_cast<double>(f.records);
}

// What cat does: read the file through in 128 KiB pieces.
void BM_CatFile(benchmark::State& state) {
    Fixture& f = fixture();
    static char buf[128 * 1024];
    for (auto _ : state) {
        int h = platform.file_open(f.path.c_str(), FILE_READ);
        long total = 0;
        for (long r; (r = platform.file_read(h, buf, sizeof buf)) > 0;) total += r;
        platform.file_close(h);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

// The cat program on the same file.
void BM_CatProgram(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string command = "cat '" + f.path + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileBytes));
}

constexpr size_t kAtSignBytes = 64u << 20;

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// The same network pointed at a directory holding the '@' file.
void BM_LoadAtSigns(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string dir = f.dir + "at/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "CALLOUT.NET", std::ios::binary) << std::string(kAtSignBytes, '@');
    char saved[sizeof networks[0].directory];
    std::memcpy(saved, networks[0].directory, sizeof saved);
    std::snprintf(networks[0].directory, sizeof networks[0].directory, "%s", dir.c_str());
    for (auto _ : state) {
        load_callout();
        benchmark::DoNotOptimize(networks[0].callouts);
    }
    std::memcpy(networks[0].directory, saved, sizeof saved);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAtSignBytes));
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

BENCHMARK(BM_LoadCallout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadAtSigns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CatProgram)->Unit(benchmark::kMicrosecond);

// The console report, keeping each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double load = reporter.times["BM_LoadCallout"];
    double cat = reporter.times["BM_CatProgram"], read = reporter.times["BM_CatFile"];
    std::printf("CALLOUT.NET of %zu bytes, %ld records:\n", kFileBytes, fixture().records);
    if (load > 0 && cat > 0) std::printf("  load / cat program:        %6.2fx (goal <= 3x)\n", load / cat);
    if (load > 0 && read > 0) std::printf("  load / in-process read:    %6.2fx\n", load / read);
    std::printf("CALLOUT.NET of %zu MiB of '@': %.1f ms a load, peak RSS %.1f MB\n", kAtSignBytes >> 20,
                reporter.times["BM_LoadAtSigns/iterations:3"], peak_rss_mb());
    std::filesystem::remove_all(fixture().dir);
    benchmark::Shutdown();
    return 0;
}
