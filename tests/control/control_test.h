// Shared set-up of the call-control tests: boards written to a fresh
// temporary directory and run through the harness, or loaded piece by piece
// for the readers' own tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "board/board.h"
#include "support/board_fixture.h"
#include "support/colours.h"
#include "support/harness.h"

// A whole call on a board (run), or the board written (write) or entered
// (enter, from the fixture) for tests that call the readers one at a time.
class ControlTest : public BoardFixture {
protected:
    // Writes the board into the test's directory.
    void write(const Board& b) { ASSERT_EQ(0, write_board(b, dir_)); }
    // Writes the board and runs a whole call on it.
    DoorRun run(const Board& b, const std::vector<std::string>& args = {"CHAIN.TXT"}) {
        EXPECT_EQ(0, write_board(b, dir_));
        return harness_run(dir_, args);
    }
};

// Lines joined with CR LF, each ended.
inline std::string crlf(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// The text without the time-left brackets that stand before each prompt.
inline std::string no_time(const std::string& s) {
    static const std::regex time_left("\\[[0-9]{2,}:[0-9]{2}:[0-9]{2}\\] ");
    return std::regex_replace(s, time_left, "");
}

// Every file under dir with its bytes and modification time, to show that
// a run changed nothing.
inline std::map<std::string, std::string> board_tree(const std::string& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        struct stat st {};
        stat(e.path().string().c_str(), &st);
        tree[e.path().string()] = read_file(e.path().string()) + "@" + std::to_string(st.st_mtime);
    }
    return tree;
}
