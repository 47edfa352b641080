// The local keyboard's function-key recogniser and the stream decoder.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KeySequenceMatch match(const std::string& s) {
    return match_key_sequence(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

std::vector<int> decode(const std::string& bytes, bool expire_at_end) {
    KeyQueue q;
    KeyDecoder d;
    key_queue_reset(&q);
    key_decoder_reset(&d);
    key_decoder_feed(&d, &q, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (expire_at_end) key_decoder_expire(&d, &q);
    std::vector<int> keys;
    for (int k; (k = key_queue_pop(&q)) >= 0;) keys.push_back(k);
    return keys;
}

TEST(KeyRecogniser, TableOfSequences) {
    struct Case {
        std::string bytes;
        KeyMatch match;
        int scan;
        size_t length;
    };
    const Case cases[] = {
        {"\x1b[17~", KEY_MATCH_COMPLETE, 64, 5},
        {"\x1b[18~", KEY_MATCH_COMPLETE, 65, 5},
        {"\x1b[19~", KEY_MATCH_COMPLETE, 66, 5},
        {"\x1b[20~", KEY_MATCH_COMPLETE, 67, 5},
        {"\x1b[21~x", KEY_MATCH_COMPLETE, 68, 5},
        {"\x1b[21;5~", KEY_MATCH_COMPLETE, 103, 7},
        {"\x1b[21^", KEY_MATCH_COMPLETE, 103, 5},
        {"\x1b", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[2", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[21", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[21;", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[21;5", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[15~", KEY_MATCH_NONE, 0, 0},  // F5 is not a sysop key
        {"\x1b[A", KEY_MATCH_NONE, 0, 0},
        {"\x1b[21;2~", KEY_MATCH_NONE, 0, 0},
        {"\x1bx", KEY_MATCH_NONE, 0, 0},
        {"A", KEY_MATCH_NONE, 0, 0},
        {"", KEY_MATCH_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        const KeySequenceMatch m = match(c.bytes);
        EXPECT_EQ(m.match, c.match) << testing::PrintToString(c.bytes);
        if (c.match == KEY_MATCH_COMPLETE) {
            EXPECT_EQ(m.scan_code, c.scan) << testing::PrintToString(c.bytes);
            EXPECT_EQ(m.length, c.length) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(KeyDecoder, StreamsKeysAndSequences) {
    struct Case {
        std::string bytes;
        bool expire;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"ab\r", false, {'a', 'b', '\r'}},
        {"x\x1b[18~y", false, {'x', 0, 65, 'y'}},
        {"\x1b[21~\x1b[21;5~", false, {0, 68, 0, 103}},
        // A lone ESC, or a cut-off sequence, waits; once the wait runs out
        // its bytes are plain keys.
        {"\x1b", false, {}},
        {"\x1b", true, {27}},
        {"\x1b[1", true, {27, '[', '1'}},
        // A broken sequence lets its bytes through and finds the next one.
        {"\x1b[A", false, {27, '[', 'A'}},
        {"\x1b\x1b[17~", false, {27, 0, 64}},
        {"\x1b[15~", false, {27, '[', '1', '5', '~'}},
        // A raw 0 never passes: only a recognised sequence makes the prefix.
        {std::string("\0B", 2), false, {'B'}},
        {std::string("\x1b[1\0" "7~", 6), false, {0, 64}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes, c.expire), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, HoldsOnlyWhileASequenceIsOpen) {
    KeyQueue q;
    KeyDecoder d;
    key_queue_reset(&q);
    key_decoder_reset(&d);
    const unsigned char esc[] = {0x1b, '['};
    key_decoder_feed(&d, &q, esc, 2);
    EXPECT_TRUE(key_decoder_holding(&d));
    const unsigned char rest[] = {'1', '9', '~'};
    key_decoder_feed(&d, &q, rest, 3);
    EXPECT_FALSE(key_decoder_holding(&d));
    EXPECT_EQ(key_queue_pop(&q), 0);
    EXPECT_EQ(key_queue_pop(&q), 66);
    EXPECT_EQ(key_queue_pop(&q), -1);
}

}  // namespace
