// Shared set-up of the network tests: a board with networks written to a
// fresh temporary directory, entered, and its host files loaded as a call
// loads them, so the network files and the screen run against it in-process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/call_info.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "support/board_fixture.h"
#include "support/fake_platform.h"
#include "support/harness.h"

class NetTest : public BoardFixture {
protected:
    // The default board with the host's network software on, no ANSI (so
    // texts compare without colour sequences) and the given networks.
    static Board board_with(const std::vector<BoardNetwork>& nets) {
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        put_u16(b.status, ST_NET_VERSION, 38);
        b.networks = nets;
        return b;
    }
    // One network "WWIVnet", node 4711, in net/, with the files given.
    static BoardNetwork wwivnet(std::optional<std::string> callout, std::optional<std::vector<ContactRec>> contacts,
                                std::optional<std::string> dead = std::nullopt) {
        return BoardNetwork{"WWIVnet", "net/", 4711, callout, contacts, dead};
    }

    // Writes the board, enters it and loads the drop file and host files.
    void load(const Board& b) {
        enter(b);
        if (HasFatalFailure()) return;
        ASSERT_EQ(0, read_drop_file(b.drop_name.c_str()));
        load_host_files();
        harness_take_output();
    }
    // A whole call on the board; keys as the caller types them.
    DoorRun call(const Board& b, const std::string& keys) {
        EXPECT_EQ(0, write_board(b, dir_));
        harness_keys(keys);
        harness_hangup_when_done();
        return harness_run(dir_, {b.drop_name});
    }
};

// Runs f, which is to end the program; its exit code, or -1 when it returned.
template <typename F>
int exit_code_of(F f) {
    try {
        f();
    } catch (const HarnessExit& e) {
        return e.code;
    }
    return -1;
}
