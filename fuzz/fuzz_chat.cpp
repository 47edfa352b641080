// Chat with arbitrary keys on any screen width: the chat line stays within
// its 256 bytes and the width, the carried word within its 81, and every
// chat ends, whatever arrives (sysop keys included).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/call_info.h"
#include "support/harness.h"
#include "term/chat.h"
#include "term/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    harness_reset();
    call_info.screen_width = static_cast<int16_t>(2 + data[0] % 254);  // 2..255
    call_info.seconds_left = 3600;
    call_info.logon_time = 14 * 3600;
    const size_t limit = static_cast<size_t>(call_info.screen_width - 1);

    // The sysop breaks in first; the rest is the merged key stream.
    std::string keys("\0D", 2);
    keys.append(reinterpret_cast<const char*>(data + 1), size - 1);
    harness_keys(keys);
    harness_hangup_when_done();

    size_t rounds = 0;
    while (!call_ended) {
        if (++rounds > keys.size() + 2) __builtin_trap();  // a wait that took no key
        get_key();
        if (std::strlen(chat_carry) > 80) __builtin_trap();
        if (chat_active) __builtin_trap();  // chat is over once get_key returns
    }

    // One line read on its own, into exactly its 256 bytes.
    harness_reset();
    call_info.screen_width = static_cast<int16_t>(limit + 1);
    harness_keys(keys.substr(2));
    harness_hangup_when_done();
    char* line = new char[256];
    rounds = 0;
    while (!call_ended) {
        if (++rounds > keys.size() + 2) __builtin_trap();
        chat_active = true;
        chat_input_line(line, chat_key_source());
        if (std::strlen(line) > limit) __builtin_trap();
    }
    delete[] line;
    return 0;
}
