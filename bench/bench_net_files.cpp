// How long CALLOUT.NET and CONTACT.NET take to load, each beside a 128 KiB
// read loop of the same file (the floor no parse gets under), taken in
// turn, and how much memory a load adds whatever the file's size.
//
// Files: call-out lists of a small board (20 nodes), a hub (1,000 nodes,
// under 30 KB) and the largest list a host keeps (it reads its CALLOUT.NET
// only while the file is under 64 KB), each record with options drawn at
// random; contact files of 1,000 and 65,535 nodes.  The goal is what a
// caller can notice: every load under a millisecond.  Two files no board
// has, a 64 MiB call-out list of nothing but '@' (a record a byte) and a
// 64 MiB contact file of two million records all listed (the load keeps
// what it can and the screen reads the rest from the file), are measured
// only for the memory a load adds (goal: under 1 MiB).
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
#include "paired.h"
#include "platform/platform.h"

namespace {

// The largest CALLOUT.NET a host reads.
constexpr size_t LARGEST_CALLOUT = 65535;

const char* const TEXTS[] = {"secret",       "password",  "letmein!",   "ab12cd34",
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
    n += std::snprintf(rec + n, size - n, " \"%s\"", TEXTS[next() % 8]);
    n += std::snprintf(rec + n, size - n, "\r\n");
    return n;
}

// nodes records, or records up to bytes (the last one cut there).
std::string generate_callout(size_t nodes, size_t bytes) {
    std::string s;
    Draw next{12345};
    char rec[96];
    for (size_t i = 0; bytes ? s.size() < bytes : i < nodes; ++i)
        s.append(rec, static_cast<size_t>(mixed_record(rec, sizeof rec, next)));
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

// What a case is measured for: a load's time beside its read loop, or
// only the memory a load adds (a file far past any board's, which shows
// that the load's memory stays flat).
enum Figure { TIME, MEMORY };

struct Case {
    const char* name;
    bool contact;
    Figure figure;
};

// Each case is a network of its own directory.
const Case CASES[] = {
    {"callout_small", false, TIME},
    {"callout_hub", false, TIME},
    {"callout_64KB", false, TIME},
    {"contact_1000", true, TIME},
    {"contact_65535", true, TIME},
    {"callout_64MiB_at_signs", false, MEMORY},
    {"contact_64MiB_all_listed", true, MEMORY},
};
constexpr int CASE_COUNT = sizeof CASES / sizeof CASES[0];

struct Boards {
    std::string root;
    std::string file[CASE_COUNT];
};

void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

Boards& boards() {
    static Boards b = [] {
        Boards x;
        auto base = std::filesystem::temp_directory_path() / ("kesp-bench-" + std::to_string(std::random_device{}()));
        x.root = base.string() + "/";
        platform = posix_platform();
        networks = static_cast<NetworkEntry*>(std::calloc(CASE_COUNT, sizeof(NetworkEntry)));
        network_count = CASE_COUNT;
        for (int i = 0; i < CASE_COUNT; ++i) {
            const std::string dir = x.root + CASES[i].name + "/";
            std::filesystem::create_directories(dir);
            std::snprintf(networks[i].directory, sizeof networks[i].directory, "%s", dir.c_str());
            std::snprintf(networks[i].name, sizeof networks[i].name, "N%d", i);
            networks[i].node_number = 1;
            x.file[i] = dir + (CASES[i].contact ? "CONTACT.NET" : "CALLOUT.NET");
        }
        write_text(x.file[0], generate_callout(20, 0));
        write_text(x.file[1], generate_callout(1000, 0));
        write_text(x.file[2], generate_callout(0, LARGEST_CALLOUT));
        write_text(x.root + "contact_1000/CALLOUT.NET", every_node(1000));
        write_contacts(x.file[3], 1000, 1000, false);
        write_text(x.root + "contact_65535/CALLOUT.NET", every_node(65535));
        write_contacts(x.file[4], 65535, 65535, false);
        write_text(x.file[5], std::string(64u << 20, '@'));
        write_text(x.root + "contact_64MiB_all_listed/CALLOUT.NET", every_node(2000));
        write_contacts(x.file[6], (64u << 20) / CONTACT_RECORD_BYTES, 2000, true);
        for (int i = 0; i < CASE_COUNT; ++i) {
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

// A load as the N screen makes it.
void load_case(int i) {
    select_network(i);
    if (CASES[i].contact)
        benchmark::DoNotOptimize(contact_pass(networks[i]));
    else
        load_callout();
    benchmark::ClobberMemory();
}

// The yardstick: open, take the length, read the file through in 128 KiB
// pieces, close.
void read_loop(int i) {
    static char buf[NET_PIECE_BYTES];
    int h = platform.file_open(boards().file[i].c_str(), FILE_READ);
    long total = platform.file_length(h);
    for (long r; (r = platform.file_read(h, buf, sizeof buf)) > 0;) total += r;
    platform.file_close(h);
    benchmark::DoNotOptimize(total);
    benchmark::ClobberMemory();
}

void BM_Load(benchmark::State& state) {
    const int i = static_cast<int>(state.range(0));
    Boards& b = boards();
    for (auto _ : state) load_case(i);
    state.SetLabel(CASES[i].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(b.file[i])));
}

void cases(benchmark::internal::Benchmark* b) {
    for (int i = 0; i < CASE_COUNT; ++i)
        if (CASES[i].figure == TIME) b->Arg(i);
}

BENCHMARK(BM_Load)->Apply(cases)->Unit(benchmark::kMicrosecond);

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
    networks = static_cast<NetworkEntry*>(std::calloc(CASE_COUNT, sizeof(NetworkEntry)));
    network_count = CASE_COUNT;
    for (int i = 0; i < CASE_COUNT; ++i)
        std::snprintf(networks[i].directory, sizeof networks[i].directory, "%s%s/", root.c_str(), CASES[i].name);
}

// In a process of its own (this program again, started fresh): the peak
// resident growth of loading case i as the N screen does, in KiB, printed.
int measure_growth(const std::string& root, int i) {
    enter_boards(root);
    select_network(i);
    const long before = status_kib("VmHWM:");
    load_callout();
    if (CASES[i].contact) contact_pass(networks[i]);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--measure-growth") == 0) return measure_growth(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    constexpr int ROUNDS = 41;
    std::printf("\nEach load as the N screen makes it, beside a 128 KiB read loop of the same file (%d rounds)\n",
                ROUNDS);
    print_paired_heading("load", "read loop");
    for (int i = 0; i < CASE_COUNT; ++i) {
        if (CASES[i].figure != TIME) continue;
        const Paired p = time_in_turn(ROUNDS, [i] { load_case(i); }, [i] { read_loop(i); });
        char goal[48];
        std::snprintf(goal, sizeof goal, "goal: load under 1 ms (%s)", p.door.median() < 1.0 ? "met" : "MISSED");
        print_paired(CASES[i].name, p, goal);
    }
    std::printf("peak resident growth of the N screen's loads, in a fresh process (goal < 1024 KiB at 64 MiB):\n");
    for (int i = 0; i < CASE_COUNT; ++i) std::printf("  %-26s %6ld KiB\n", CASES[i].name, load_growth_kib(argv[0], i));
    std::filesystem::remove_all(boards().root);
    benchmark::Shutdown();
    return 0;
}
