// How fast CALLOUT.NET and CONTACT.NET load, against a 128 KiB read loop
// of the same file in the same process (the floor no parser gets under),
// and how much memory a load adds, whatever the file's size.
//
// Files: call-out lists of a small board (20 nodes), a hub (1,000 nodes)
// and a generated 1 MiB list (about 22,000 records), each record with
// options drawn at random; the hub's and the 1 MiB list again as boards
// write them, with few options ("_plain"); a 64 MiB file of
// nothing but '@' (a record a byte, the worst a file can pack); contact
// files of 1,000 and 65,535 nodes, and a 64 MiB one of two million records
// all with mail pending, for nodes the board calls (the N screen lists
// every one, so the load keeps what it can and reads the rest from the
// file).  The summary prints each load's ratio to its read loop (goals:
// within 3x for realistic files, within 5x for the '@' file) and the peak
// resident growth of a 64 MiB load (goal: under 1 MiB).
//
// The hub is the largest list a board really has: the host itself reads
// its CALLOUT.NET only while the file is under 64 KB, and 1,000 nodes take
// under 30 KB.  The 1 MiB lists are far past what any host would read;
// like the 64 MiB contact file they show how the load copes with a list
// no board has, and have no goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/host_files.h"
#include "board/network_files.h"
#include "platform/platform.h"

namespace {

const char* const kTexts[] = {"secret",       "password",  "letmein!",   "ab12cd34",
                              "hub-password", "zz9plural", "OpenSesame", "k3sp-node-pw"};

// The same numbers on every run.
struct Draw {
    unsigned seed;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; }
};

// A list that makes the parse work hardest short of the '@' file: every
// record with a node and a quoted password, most with options (drawn at
// random, so no two records follow one pattern) and a calling window.
int mixed_record(char* rec, size_t size, Draw& next) {
    static const char* const options[] = {"", "-", "=", "+", "~", "& ", "!", "- =", "^", ";", "%", "/"};
    unsigned r = next();
    int n = std::snprintf(rec, size, "@%u %s%s", 1 + (next() * 2u) % 65535, options[r % 12], options[(r >> 4) % 12]);
    if (r % 10 < 8) n += std::snprintf(rec + n, size - n, " (%u)%u", next() % 24, next() % 24);
    n += std::snprintf(rec + n, size - n, " \"%s\"", kTexts[next() % 8]);
    n += std::snprintf(rec + n, size - n, "\r\n");
    return n;
}

// The list as boards write it: a node, seldom more than "&" or "*"
// before its password, a calling window on one record in ten and a
// time-of-day option on one in twenty, e.g. @1234 &*  (2)6 "password".
int plain_record(char* rec, size_t size, Draw& next) {
    static const char* const options[] = {"", " &", " &*", "", " *", " &", "", " &"};
    unsigned r = next();
    int n = std::snprintf(rec, size, "@%u%s", 1 + (next() * 2u) % 65535, options[r % 8]);
    if ((r >> 3) % 10 == 0) n += std::snprintf(rec + n, size - n, "  (%u)%u", next() % 24, next() % 24);
    if ((r >> 7) % 20 == 0) n += std::snprintf(rec + n, size - n, " %c", (r >> 12) % 2 ? '-' : '=');
    n += std::snprintf(rec + n, size - n, " \"%s\"\r\n", kTexts[next() % 8]);
    return n;
}

// nodes records, or records up to bytes (the last one cut there).
std::string generate_callout(size_t nodes, size_t bytes, int (*record)(char*, size_t, Draw&) = mixed_record,
                             unsigned seed = 12345) {
    std::string s;
    Draw next{seed};
    char rec[96];
    for (size_t i = 0; bytes ? s.size() < bytes : i < nodes; ++i)
        s.append(rec, static_cast<size_t>(record(rec, sizeof rec, next)));
    if (bytes) s.resize(bytes);
    return s;
}

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// records contact records for nodes 1 to nodes in turn; every third has
// mail pending, or every one when all_pending.
void write_contacts(const std::string& path, size_t records, unsigned nodes, bool all_pending) {
    std::ofstream out(path, std::ios::binary);
    std::vector<unsigned char> chunk;
    for (size_t i = 0; i < records; ++i) {
        unsigned char r[CONTACT_RECORD_BYTES] = {};
        const unsigned node = 1 + static_cast<unsigned>(i % nodes);
        r[0] = static_cast<unsigned char>(node);
        r[1] = static_cast<unsigned char>(node >> 8);
        put32(r + 10, 1700000000u + static_cast<uint32_t>(i));
        put32(r + 14, 1700000500u);
        put32(r + 18, 1700001000u);
        put32(r + 30, all_pending || i % 3 == 0 ? 512u + static_cast<uint32_t>(i % 100000) : 0u);
        chunk.insert(chunk.end(), r, r + sizeof r);
        if (chunk.size() >= (1u << 20)) {
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
}

// The call-out list of every node from 1 to nodes, plainly.
std::string every_node(unsigned nodes) {
    std::string s;
    for (unsigned n = 1; n <= nodes; ++n) s += "@" + std::to_string(n) + " \"pw\"\r\n";
    return s;
}

// What a case's ratio to its read loop is held to.
enum Goal { REALISTIC, AT_SIGNS, STRESS };

struct Case {
    const char* name;
    bool contact;
    Goal goal;
};

// Each case is a network of its own directory.
const Case kCases[] = {
    {"callout_small", false, REALISTIC}, {"callout_hub", false, REALISTIC}, {"callout_1MiB", false, STRESS},
    {"callout_64MiB_at_signs", false, AT_SIGNS}, {"contact_1000", true, REALISTIC}, {"contact_65535", true, REALISTIC},
    {"contact_64MiB_all_listed", true, STRESS},
    {"callout_hub_plain", false, REALISTIC}, {"callout_1MiB_plain", false, STRESS},
};
constexpr int kCaseCount = sizeof kCases / sizeof kCases[0];

struct Boards {
    std::string root;
    std::string file[kCaseCount];
};

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

Boards& boards() {
    static Boards b = [] {
        Boards x;
        auto base = std::filesystem::temp_directory_path() / ("kesp-bench-" + std::to_string(std::random_device{}()));
        x.root = base.string() + "/";
        platform = posix_platform();
        networks = static_cast<NetworkEntry*>(std::calloc(kCaseCount, sizeof(NetworkEntry)));
        network_count = kCaseCount;
        for (int i = 0; i < kCaseCount; ++i) {
            const std::string dir = x.root + kCases[i].name + "/";
            std::filesystem::create_directories(dir);
            std::snprintf(networks[i].directory, sizeof networks[i].directory, "%s", dir.c_str());
            std::snprintf(networks[i].name, sizeof networks[i].name, "N%d", i);
            networks[i].node_number = 1;
            x.file[i] = dir + (kCases[i].contact ? "CONTACT.NET" : "CALLOUT.NET");
        }
        write_text(x.file[0], generate_callout(20, 0));
        write_text(x.file[1], generate_callout(1000, 0));
        write_text(x.file[2], generate_callout(0, 1u << 20));
        write_text(x.file[3], std::string(64u << 20, '@'));
        write_text(x.root + "contact_1000/CALLOUT.NET", every_node(1000));
        write_contacts(x.file[4], 1000, 1000, false);
        write_text(x.root + "contact_65535/CALLOUT.NET", every_node(65535));
        write_contacts(x.file[5], 65535, 65535, false);
        write_text(x.root + "contact_64MiB_all_listed/CALLOUT.NET", every_node(2000));
        write_contacts(x.file[6], (64u << 20) / CONTACT_RECORD_BYTES, 2000, true);
        write_text(x.file[7], generate_callout(1000, 0, plain_record, 54321));
        write_text(x.file[8], generate_callout(0, 1u << 20, plain_record, 54321));
        for (int i = 0; i < kCaseCount; ++i) {
            select_network(i);
            load_callout();
        }
        return x;
    }();
    return b;
}

// The contact pass the N screen makes: the load, then the rest of a file
// too large to keep, record by record.
long contact_pass(const NetworkEntry& net) {
    load_contact();
    long listed = net.contact_count;
    ContactStream rest;
    open_contact_rest(net, &rest);
    ContactEntry c;
    while (next_contact(&rest, &c)) ++listed;
    return listed;
}

void BM_Load(benchmark::State& state) {
    const int i = static_cast<int>(state.range(0));
    Boards& b = boards();
    select_network(i);
    long listed = 0;
    for (auto _ : state) {
        if (kCases[i].contact)
            listed = contact_pass(networks[i]);
        else
            load_callout();
        benchmark::ClobberMemory();
    }
    state.SetLabel(kCases[i].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(b.file[i])));
    state.counters["table"] = static_cast<double>(kCases[i].contact ? listed : networks[i].callout_count);
}

// The floor: open, take the length, read the file through in 128 KiB
// pieces, close.
void BM_ReadLoop(benchmark::State& state) {
    const int i = static_cast<int>(state.range(0));
    Boards& b = boards();
    static char buf[NET_PIECE_BYTES];
    for (auto _ : state) {
        int h = platform.file_open(b.file[i].c_str(), FILE_READ);
        long total = platform.file_length(h);
        for (long r; (r = platform.file_read(h, buf, sizeof buf)) > 0;) total += r;
        platform.file_close(h);
        benchmark::DoNotOptimize(total);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kCases[i].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(b.file[i])));
}

void cases(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < kCaseCount; ++i) b->Arg(i);
}

BENCHMARK(BM_Load)->Apply(cases)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadLoop)->Apply(cases)->Unit(benchmark::kMicrosecond);

// A field of /proc/self/status in KiB.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}

// The networks over the files boards() wrote under root, loaded as a
// call loads them, without writing anything.
void enter_boards(const std::string& root) {
    platform = posix_platform();
    networks = static_cast<NetworkEntry*>(std::calloc(kCaseCount, sizeof(NetworkEntry)));
    network_count = kCaseCount;
    for (int i = 0; i < kCaseCount; ++i)
        std::snprintf(networks[i].directory, sizeof networks[i].directory, "%s%s/", root.c_str(), kCases[i].name);
}

// In a process of its own (this program again, started fresh): the peak
// resident growth of loading case i as the N screen does, in KiB, printed.
int measure_growth(const std::string& root, int i) {
    enter_boards(root);
    select_network(i);
    const long before = status_kib("VmHWM:");
    load_callout();
    if (kCases[i].contact) contact_pass(networks[i]);
    std::printf("%ld\n", status_kib("VmHWM:") - before);
    return 0;
}

long load_growth_kib(const char* self, int i) {
    const std::string command = std::string("'") + self + "' --measure-growth '" + boards().root + "' " + std::to_string(i);
    FILE* p = popen(command.c_str(), "r");
    long kib = -1;
    if (p && std::fscanf(p, "%ld", &kib) != 1) kib = -1;
    if (p) pclose(p);
    return kib;
}

// The console report, keeping each run's time per iteration.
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
    if (argc == 4 && std::strcmp(argv[1], "--measure-growth") == 0) return measure_growth(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("load / 128 KiB read loop of the same file:\n");
    for (int i = 0; i < kCaseCount; ++i) {
        const double load = reporter.times["BM_Load/" + std::to_string(i)];
        const double read = reporter.times["BM_ReadLoop/" + std::to_string(i)];
        if (load <= 0 || read <= 0) continue;
        const char* const goals[] = {"(goal <= 3x)", "(goal <= 5x)", "(stress, no goal)"};
        const char* goal = goals[kCases[i].goal];
        std::printf("  %-26s %8.1f us / %8.1f us = %6.2fx %s\n", kCases[i].name, load, read, load / read, goal);
    }
    std::printf("peak resident growth of the N screen's loads, in a fresh process (goal < 1024 KiB at 64 MiB):\n");
    for (int i = 0; i < kCaseCount; ++i) std::printf("  %-26s %6ld KiB\n", kCases[i].name, load_growth_kib(argv[0], i));
    std::filesystem::remove_all(boards().root);
    benchmark::Shutdown();
    return 0;
}
