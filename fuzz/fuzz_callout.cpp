// Random CALLOUT.NET bytes: the parser must stay inside the buffer, never
// make more records than its capacity allows, and agree with a plain
// byte-at-a-time reading of the same rules, whether it gets the bytes at
// once or in pieces of any size (as a file is read); the calling rule
// must answer for every record at any moment.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/callout_plain.h"
#include "board/network_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t cap = callout_capacity(data, size);
    std::vector<CalloutEntry> got(cap + 1);
    size_t n = parse_callout(data, size, got.data(), cap);
    if (n > cap) __builtin_trap();
    std::vector<CalloutEntry> want = PlainCallout{data, size}.parse();
    if (want.size() != n) __builtin_trap();
    // Pieces from a byte to a few hundred, so that a piece ends inside
    // every kind of run: a number, blanks, a quoted text.
    const size_t piece = size > 1 ? 1 + (data[0] | data[1] << 8) % 400 : 1;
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
