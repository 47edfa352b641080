// A caller who hangs up while the network screen lists a large board: the
// real door under a pseudo-terminal, a generated CONTACT.NET of a million
// records, every one with mail pending.  Once the caller is gone no more
// rows are worked out, and the door leaves at once with exit code 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

constexpr int CONTACTS = 1000000;

Board large_network_board() {
    Board b = default_board();
    log_on_now(b);
    set_switch(b, CFG_LINE_NETWORK, true);
    put_u16(b.status, ST_NET_VERSION, 38);
    std::string callout;
    for (int node = 1; node <= 2000; ++node) callout += "@" + std::to_string(node) + "\r\n";
    std::vector<ContactRec> contacts;
    contacts.reserve(CONTACTS);
    for (int i = 0; i < CONTACTS; ++i)
        contacts.push_back(ContactRec{static_cast<uint16_t>(1 + i % 2000), 1000u, 2000u, 3000u, 512u + i});
    b.networks = {BoardNetwork{"WWIVnet", "net/", 4711, callout, contacts, std::string("dead")}};
    return b;
}

TEST(NetHangup, HangingUpDuringALongListingEndsTheCallAtOnce) {
    const std::string dir = make_temp_dir();
    ASSERT_EQ(0, write_board(large_network_board(), dir));
    PtyOptions o;
    o.dir = dir;
    o.timeout_ms = 60000;
    // The caller sees the table's headings, then the line drops.
    const PtyRun r = pty_run(KESP_BINARY, {"CHAIN.TXT"},
                             {{"extended information screens? ", "Y"},
                              {"Which option", "N"},
                              {"Attempt", "", 0, false, SIGHUP}},
                             o);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(3u, r.steps_done) << r.output.substr(0, 2000);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_GE(r.exit_after_script_ms, 0);
    EXPECT_LT(r.exit_after_script_ms, 1000);
}

}  // namespace
