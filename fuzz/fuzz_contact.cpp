// Random CONTACT.NET and CALLOUT.NET bytes under a board with one network:
// the contact table and the rest of the file past it give exactly the
// file's whole records with bytes pending for a called node, decoded
// little-endian, and the network statistics screen shows whatever they
// hold without a crash.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/call_info.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "board/network_files.h"
#include "network/net_screen.h"
#include "shown_not_obeyed.h"
#include "support/fake_platform.h"
#include "support/harness.h"

namespace {

uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

const std::string& board_dir() {
    static const std::string dir = [] {
        std::string d = make_temp_dir();
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");  // no escape of the door's own in the output
        put_u16(b.status, ST_NET_VERSION, 38);
        b.networks = {BoardNetwork{"WWIVnet", "net/", 4711, {}, {}, std::string("dead")}};
        if (write_board(b, d) != 0) __builtin_trap();
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = board_dir();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    write_file(dir + "/net/CONTACT.NET", bytes);
    write_file(dir + "/net/CALLOUT.NET", bytes);
    harness_reset();
    fake.root = dir;  // the door's relative names; the fuzzer's stay its own
    if (read_drop_file("CHAIN.TXT") != 0) __builtin_trap();
    load_host_files();

    if (!load_ok(load_callout()) || !load_ok(load_contact())) __builtin_trap();
    const NetworkEntry& net = networks[0];
    if (!net.contacts) __builtin_trap();
    ContactStream rest;
    if (!load_ok(open_contact_rest(net, &rest))) __builtin_trap();
    long row = 0;
    ContactEntry from_rest;
    for (size_t at = 0; at + 34 <= size; at += 34) {
        const uint8_t* rec = data + at;
        const uint16_t node = static_cast<uint16_t>(rec[0] | rec[1] << 8);
        if (u32(rec + 30) == 0 || callout_index(net, node) < 0) continue;
        const ContactEntry* c = &from_rest;
        if (row < net.contact_count) {
            c = &net.contacts[row++];
        } else {
            do {
                if (!next_contact(&rest, &from_rest)) __builtin_trap();
            } while (callout_index(net, from_rest.node) < 0);
        }
        if (c->node != node || c->last_connect != u32(rec + 10) || c->last_transfer != u32(rec + 14) ||
            c->last_attempt != u32(rec + 18) || c->bytes_pending != u32(rec + 30))
            __builtin_trap();
    }
    if (row != net.contact_count) __builtin_trap();
    while (next_contact(&rest, &from_rest))
        if (callout_index(net, from_rest.node) >= 0) __builtin_trap();
    close_contact_rest(&rest);
    // The network's name as NETWORKS.DAT might hold it: the first bytes.
    std::memset(networks[0].name, 0, sizeof networks[0].name);
    std::memcpy(networks[0].name, data, size < sizeof networks[0].name - 1 ? size : sizeof networks[0].name - 1);
    harness_take_output();
    show_network_statistics();
    if (harness_output().find("DEAD") == std::string::npos) __builtin_trap();
    if (record_byte_obeyed(harness_output())) __builtin_trap();
    return 0;
}
