// Shared set-up of the statistics tests: a board written to a fresh
// temporary directory and loaded as a call's start-up loads it, so a test
// can call one screen and look at exactly what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/call_info.h"
#include "board/event_config.h"
#include "board/host_files.h"
#include "board/user_record.h"
#include "control/call_files.h"
#include "support/board_fixture.h"
#include "support/colours.h"
#include "support/fake_platform.h"
#include "support/harness.h"

class StatsTest : public BoardFixture {
protected:
    // A fresh harness and directory, for each case of a table.
    void fresh() { fresh_start(); }

    // The default board without ANSI, so outputs read as plain text.
    static Board plain_board() {
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        return b;
    }

    // Writes the board, enters it and runs the start-up reads a call makes
    // before its first screen; the output so far is dropped.
    void load(const Board& b) {
        enter(b);
        if (HasFatalFailure()) return;
        ASSERT_EQ(0, read_drop_file("CHAIN.TXT"));
        read_event_config("KESP.CFG");
        load_call_files();
        harness_take_output();
    }

    // Runs fn and returns the exit code it ended the program with, or -1
    // when it returned.
    template <typename Fn>
    static int exit_code_of(Fn fn) {
        try {
            fn();
        } catch (const HarnessExit& e) {
            return e.code;
        }
        return -1;
    }
};

// Lines joined with CR LF, each ended.
inline std::string crlf(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}
