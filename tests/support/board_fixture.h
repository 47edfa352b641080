// The one set-up of the tests that run the door on a board of their own: a
// fresh fake platform and an empty folder under TMPDIR for the board, and
// at the end the working directory put back and every folder the test made
// removed with all the door wrote into it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "board/board.h"
#include "support/harness.h"

class BoardFixture : public ::testing::Test {
protected:
    // Safe to call again from a test that starts over.
    void SetUp() override;
    void TearDown() override;

    // A new call on a new board: the harness reset, dir_ a new empty folder.
    void fresh_start();
    // Writes the board into dir_ and makes dir_ the working directory.
    void enter(const Board& b);
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    char home_[4096] = "";

private:
    bool set_up_ = false;
    size_t first_dir_ = 0;
};
