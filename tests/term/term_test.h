// Shared set-up of the terminal tests: a fresh fake platform and a caller
// on an 80 x 24 screen, remote, with or without ANSI as each test needs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "board/call_info.h"
#include "support/colours.h"
#include "support/harness.h"
#include "support/text_count.h"

class TermTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness_reset();
        call_info.screen_width = 80;
        call_info.screen_lines = 24;
        call_info.remote = 1;
        call_info.ansi = 0;
        // Plenty of time left unless a test says otherwise.
        call_info.seconds_left = 3600;
        call_info.logon_time = 14 * 3600;
    }
};

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
