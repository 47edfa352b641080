// The plain reading of CALLOUT.NET that the parser must agree with: one
// byte after another by the option table, every access checked against
// the length.  The fuzz target and the tests both compare against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/network_files.h"

struct PlainCallout {
    const uint8_t* d;
    size_t n;

    int at(size_t i) const { return i < n ? d[i] : -1; }

    uint32_t number(size_t i) const {
        while (at(i) == ' ' || (at(i) >= '\t' && at(i) <= '\r')) ++i;
        bool neg = false;
        if (at(i) == '-' || at(i) == '+') neg = at(i++) == '-';
        uint32_t v = 0;
        while (at(i) >= '0' && at(i) <= '9') v = v * 10u + static_cast<uint32_t>(at(i++) - '0');
        return neg ? 0u - v : v;
    }

    std::vector<CalloutEntry> parse() const {
        std::vector<CalloutEntry> out;
        size_t i = 0;
        while (i < n) {
            int c = at(i++);
            if (c == '"') {
                size_t seen = 0;
                while (seen < 20 && i < n && at(i) != '"') ++i, ++seen;
                if (seen < 20 && i < n) ++i;  // past the closing quote
                continue;
            }
            if (c == '@') {
                out.push_back({static_cast<uint16_t>(number(i)), 0, -1, -1});
                continue;
            }
            if (out.empty()) continue;
            CalloutEntry& e = out.back();
            if (c == '-') e.flags |= 0x02;
            if (c == '=') e.flags |= 0x04;
            if (c == '+') e.flags |= 0x08;
            if (c == '~') e.flags |= 0x10;
            if (c == '(') e.window_start = static_cast<int8_t>(static_cast<uint8_t>(number(i)));
            if (c == ')') e.window_end = static_cast<int8_t>(static_cast<uint8_t>(number(i)));
        }
        return out;
    }
};
