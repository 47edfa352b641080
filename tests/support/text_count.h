// Counting a text in what a call wrote: the one meaning every test gives
// "how many times does it show".
#pragma once

#include <string>

// How many times needle stands in hay, no two of them sharing a byte
// ("aaaa" holds "aa" twice); an empty needle stands nowhere.
inline int count_of(const std::string& hay, const std::string& needle) {
    if (needle.empty()) return 0;
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + needle.size())) ++n;
    return n;
}
