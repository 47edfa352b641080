// Random CALLOUT.NET bytes: the parser must stay inside the buffer, never
// make more records than its capacity allows, and agree with a plain
// byte-at-a-time reading of the same rules, whether it gets the bytes at
// once or in pieces of any size (as a file is read); the calling rule
// must answer for every record at any moment.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/net_files.h"

namespace {

// The plain reading: every access checked against the length.
struct Plain {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t cap = callout_capacity(data, size);
    std::vector<CalloutEntry> got(cap + 1);
    size_t n = parse_callout(data, size, got.data(), cap);
    if (n > cap) __builtin_trap();
    std::vector<CalloutEntry> want = Plain{data, size}.parse();
    if (want.size() != n) __builtin_trap();
    const size_t piece = size ? 1 + data[0] % 67 : 1;
    std::vector<CalloutEntry> pieces(cap + 1);
    if (parse_callout(data, size, pieces.data(), cap, piece) != n) __builtin_trap();
    for (size_t i = 0; i < n; ++i) {
        const CalloutEntry& a = got[i];
        const CalloutEntry& b = want[i];
        const CalloutEntry& c = pieces[i];
        if (c.node != a.node || c.flags != a.flags || c.window_start != a.window_start || c.window_end != a.window_end)
            __builtin_trap();
        if (a.node != b.node || a.flags != b.flags || a.window_start != b.window_start || a.window_end != b.window_end)
            __builtin_trap();
        for (int moment = 0; moment < 7 * 24 * 60; moment += 997) {
            bool allowed = callout_allowed_at(a, moment / 1440, moment / 60 % 24, moment % 60);
            if (allowed && (a.flags & 0x18)) __builtin_trap();
        }
    }
    return 0;
}
