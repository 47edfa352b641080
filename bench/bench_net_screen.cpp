// The N screen on a network of a million contacts, every one with mail
// pending for one of the 2,000 nodes the board calls, shown through the
// POSIX platform with ANSI to a caller who reads as fast as the machine
// lets them.  Runs taken in turn: the screen beside cat of the very bytes
// it sent, from a file, to the same reader (the same job done by a
// program that does nothing else), and the screen beside its contact pass
// alone (the load and the rest of the file, no rows), which gives the
// rows' share of its time and their cost each.  A measure with no goal
// yet: no caller reads a million rows, and what one would notice (a row
// at the speed of the line) is far below either figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/call_info.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "board/network_files.h"
#include "caller.h"
#include "control/door_state.h"
#include "network/net_screen.h"
#include "paired.h"
#include "support/temp_dirs.h"

namespace {

constexpr int CONTACTS = 1000000;
constexpr int NODES = 2000;

// The board, written once, and the door's state entered on it.
const std::string& board_dir() {
    static const std::string dir = [] {
        std::string d = make_temp_dir();
        Board b = default_board();
        set_drop(b, DROP_ANSI, "1");
        put_u16(b.status, ST_NET_VERSION, 38);
        std::string callout;
        for (int node = 1; node <= NODES; ++node) callout += "@" + std::to_string(node) + " \"pw\"\r\n";
        std::vector<ContactRec> contacts;
        contacts.reserve(CONTACTS);
        for (int i = 0; i < CONTACTS; ++i)
            contacts.push_back(ContactRec{static_cast<uint16_t>(1 + i % NODES), 1700000000u + i, 1700000500u,
                                          1700001000u, 512u + static_cast<uint32_t>(i)});
        b.networks = {BoardNetwork{"WWIVnet", "net/", 4711, callout, contacts, std::string("dead")}};
        if (write_board(b, d) != 0 || chdir(d.c_str()) != 0) std::perror(d.c_str());
        return d;
    }();
    return dir;
}

// A call on the board with its files loaded, as the menu finds it.
void enter_call() {
    board_dir();
    door_reset_state();
    if (read_drop_file("CHAIN.TXT") != 0) std::fprintf(stderr, "no drop file\n");
    load_host_files();
    call_info.seconds_left = 86400;  // with a day to go, whenever the bench runs
}

// The screen, from a call with nothing loaded yet; keep: what was sent.
long long run_screen(std::string* keep = nullptr) {
    Caller c(false, keep);
    enter_call();
    show_network_statistics();
    return c.finish();
}

// The screen's loads and the rest of the file, without a row.
long run_contact_pass() {
    Caller c;
    enter_call();
    load_callout();
    load_contact();
    long listed = networks[0].contact_count;
    ContactStream rest;
    open_contact_rest(networks[0], &rest);
    ContactEntry e;
    while (next_contact(&rest, &e)) ++listed;
    c.finish();
    return listed;
}

// What the screen sends, in a file for cat.
const std::string& sent_path() {
    static const std::string path = [] {
        std::string sent;
        run_screen(&sent);
        const std::string p = board_dir() + "/sent.txt";
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr || std::fwrite(sent.data(), 1, sent.size(), f) != sent.size()) std::perror(p.c_str());
        if (f) std::fclose(f);
        return p;
    }();
    return path;
}

long long run_cat() { return cat_to_caller(sent_path()); }

void BM_NetScreen(benchmark::State& state) {
    long long bytes = 0;
    for (auto _ : state) bytes += run_screen();
    state.SetBytesProcessed(bytes);
}

void BM_ContactPass(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run_contact_pass());
}

BENCHMARK(BM_NetScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContactPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_ratios() {
    constexpr int ROUNDS = 7;
    sent_path();
    const Paired cat = time_in_turn(ROUNDS, [] { run_screen(); }, [] { run_cat(); });
    const Paired pass = time_in_turn(ROUNDS, [] { run_screen(); }, [] { run_contact_pass(); });
    std::printf("\nThe N screen on %d contacts, all listed (%d rounds taken in turn)\n", CONTACTS, ROUNDS);
    print_paired_heading("screen", "yardstick");
    print_paired("beside cat of its output", cat, nullptr);
    print_paired("beside its contact pass", pass, nullptr);
    const double rows_ms = pass.door.median() - pass.yardstick.median();
    std::printf("the rows: %.0f%% of the screen's median, %.3f us a row\n", 100.0 * rows_ms / pass.door.median(),
                rows_ms * 1000.0 / CONTACTS);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    print_ratios();
    benchmark::Shutdown();
    remove_temp_dirs();
    return 0;
}
