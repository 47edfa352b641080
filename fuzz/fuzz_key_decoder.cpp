// A caller's raw bytes, split into reads at random points, through the
// key decoder and on into the door's key waits: no sequence is held past
// its limit, the split never changes the keys, a caller's bytes never make
// the 0 prefix of a sysop key (a sequence is one key of no character), and
// whatever arrives gives no time and starts no chat.  The sysop's decoder gives each 0 its scan code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/call_info.h"
#include "platform/key_decoder.h"
#include "platform/platform.h"
#include "support/harness.h"
#include "term/chat.h"
#include "term/keys.h"

namespace {

std::vector<int> decode(const uint8_t* data, size_t size, bool sysop, const uint8_t* splits, size_t nsplits,
                        bool* awaiting_scan = nullptr) {
    KeyQueue q;
    KeyDecoder d;
    key_queue_reset(&q);
    key_decoder_reset(&d, sysop);
    std::vector<int> keys;
    size_t at = 0, s = 0;
    while (at < size) {
        size_t n = nsplits ? 1 + splits[s++ % nsplits] % 7 : 128;  // else as the terminal reads
        if (n > size - at) n = size - at;
        key_decoder_feed(&d, &q, data + at, n);
        if (d.held_len >= LONGEST_SEQUENCE) __builtin_trap();
        at += n;
        for (int k; (k = key_queue_pop(&q)) >= 0;) keys.push_back(k);
    }
    key_decoder_expire(&d, &q);
    for (int k; (k = key_queue_pop(&q)) >= 0;) keys.push_back(k);
    if (awaiting_scan) *awaiting_scan = d.after_nul;
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const size_t nsplits = data[0] % 8;
    if (size < 1 + nsplits) return 0;
    const uint8_t* splits = data + 1;
    const uint8_t* bytes = data + 1 + nsplits;
    const size_t n = size - 1 - nsplits;

    const std::vector<int> caller = decode(bytes, n, false, splits, nsplits);
    if (caller != decode(bytes, n, false, nullptr, 0)) __builtin_trap();
    for (int k : caller)
        if (k <= 0 || (k > 255 && k != KEY_SEQUENCE)) __builtin_trap();

    bool awaiting_scan = false;
    const std::vector<int> sysop = decode(bytes, n, true, splits, nsplits, &awaiting_scan);
    if (sysop != decode(bytes, n, true, nullptr, 0)) __builtin_trap();
    // Every 0 is followed by its scan code, unless the stream stopped between.
    for (size_t i = 0; i < sysop.size(); ++i) {
        if (sysop[i] != 0) continue;
        if (i + 1 == sysop.size() && !awaiting_scan) __builtin_trap();
        ++i;
    }

    // The caller's keys in a remote call, at whatever prompt reads them.
    harness_reset();
    call_info.remote = 1;
    call_info.seconds_left = 3600;
    call_info.logon_time = 14 * 3600;
    for (int k : caller) {
        if (k == KEY_SEQUENCE)
            harness_sequence_at(0);
        else
            harness_keys(std::string(1, static_cast<char>(k)));
    }
    harness_hangup_when_done();
    size_t rounds = 0;
    while (!call_ended) {
        if (++rounds > caller.size() + 2) __builtin_trap();  // a wait that took no key
        get_key();
        if (chat_active || call_info.seconds_left != 3600) __builtin_trap();
    }
    if (harness_output().find("Chat Mode") != std::string::npos) __builtin_trap();
    return 0;
}
