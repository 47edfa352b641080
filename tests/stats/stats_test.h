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
#include "support/fake_platform.h"
#include "support/harness.h"

// The attribute bytes the screens use, as their sequences.
#define SGR_02 "\x1b[0;32;40m"
#define SGR_04 "\x1b[0;34;40m"
#define SGR_06 "\x1b[0;36;40m"
#define SGR_07 "\x1b[0;37;40m"
#define SGR_09 "\x1b[0;1;31;40m"
#define SGR_0A "\x1b[0;1;32;40m"
#define SGR_0B "\x1b[0;1;33;40m"
#define SGR_0E "\x1b[0;1;36;40m"
#define SGR_0F "\x1b[0;1;37;40m"
#define SGR_4F "\x1b[0;1;37;44m"
#define SGR_81 "\x1b[0;5;31;40m"
// How door_println ends a line with ANSI and the stock colours (slot 0 white).
#define ANSI_END SGR_07 "\r" SGR_07 "\n"
// door_newline with ANSI: slot 0 is selected again after the CR.
#define ANSI_NL "\r" SGR_07 "\n"

class StatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getcwd(home_, sizeof home_)) home_[0] = '\0';
        fresh();
    }
    // A fresh harness and directory, for each case of a table.
    void fresh() {
        harness_reset();
        dir_ = make_temp_dir();
    }
    void TearDown() override {
        if (home_[0] && chdir(home_) != 0) ADD_FAILURE() << "cannot return to " << home_;
    }

    // The default board without ANSI, so outputs read as plain text.
    static Board plain_board() {
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        return b;
    }

    // Writes the board, enters it and runs the start-up reads a call makes
    // before its first screen; the output so far is dropped.
    void load(const Board& b) {
        ASSERT_EQ(0, write_board(b, dir_));
        ASSERT_EQ(0, chdir(dir_.c_str()));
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

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    char home_[4096];
};

// Lines joined with CR LF, each ended.
inline std::string crlf(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}
