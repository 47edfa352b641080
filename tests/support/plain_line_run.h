// A text's first line through the text display's one-pass path, for the
// tests and the fuzz target that hold it to the row path.
#pragma once

#include <cstddef>
#include <string>

struct OnePass {
    std::string bytes;  // what the caller gets
    std::string copy;   // the screen line it leaves
    size_t taken;       // bytes of the text taken; 0 when the line is left to the row path
};

// Clears the captured output and the screen line first.
OnePass one_pass_line(const std::string& text);
