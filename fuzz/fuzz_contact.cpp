// Random CONTACT.NET and CALLOUT.NET bytes under a board with one network:
// the contact table holds exactly the file's whole records, decoded
// little-endian, and the network statistics screen shows whatever they
// hold without a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/call_info.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "network/net_files.h"
#include "network/net_screen.h"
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
        put_u16(b.status, ST_NET_VERSION, 38);
        b.networks = {BoardNetwork{"WWIVnet", "net/", 4711, {}, {}, std::string("dead")}};
        if (write_board(b, d) != 0 || chdir(d.c_str()) != 0) __builtin_trap();
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    board_dir();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    write_file("net/CONTACT.NET", bytes);
    write_file("net/CALLOUT.NET", bytes);
    harness_reset();
    if (read_drop_file("CHAIN.TXT") != 0) __builtin_trap();
    load_host_files();

    load_contact();
    const NetworkEntry& net = networks[0];
    if (!net.contacts || net.contact_count != static_cast<long>(size / 34)) __builtin_trap();
    for (long i = 0; i < net.contact_count; ++i) {
        const uint8_t* rec = data + i * 34;
        const ContactEntry& c = net.contacts[i];
        if (c.node != (rec[0] | rec[1] << 8) || c.last_connect != u32(rec + 10) || c.last_transfer != u32(rec + 14) ||
            c.last_attempt != u32(rec + 18) || c.bytes_pending != u32(rec + 30))
            __builtin_trap();
    }
    show_network_statistics();
    if (harness_output().find("DEAD") == std::string::npos) __builtin_trap();
    return 0;
}
