// Terminal key sequences: the recogniser and the stream decoder, for a
// caller's bytes and for the sysop's keyboard.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

#include <string>
#include <vector>

namespace {

KeySequenceMatch match(const std::string& s) {
    return match_key_sequence(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

std::vector<int> decode(const std::string& bytes, bool sysop, bool expire_at_end) {
    KeyQueue q;
    KeyDecoder d;
    key_queue_reset(&q);
    key_decoder_reset(&d, sysop);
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
        // The sysop's function keys.
        {"\x1b[17~", KEY_MATCH_COMPLETE, 64, 5},
        {"\x1b[18~", KEY_MATCH_COMPLETE, 65, 5},
        {"\x1b[19~", KEY_MATCH_COMPLETE, 66, 5},
        {"\x1b[20~", KEY_MATCH_COMPLETE, 67, 5},
        {"\x1b[21~x", KEY_MATCH_COMPLETE, 68, 5},
        {"\x1b[21;5~", KEY_MATCH_COMPLETE, 103, 7},
        {"\x1b[21^", KEY_MATCH_COMPLETE, 103, 5},
        // Other keys terminals send: whole sequences without a scan code.
        {"\x1b[A", KEY_MATCH_COMPLETE, 0, 3},
        {"\x1b[1;5D", KEY_MATCH_COMPLETE, 0, 6},
        {"\x1b[15~", KEY_MATCH_COMPLETE, 0, 5},
        {"\x1b[21;2~", KEY_MATCH_COMPLETE, 0, 7},
        {"\x1bOP", KEY_MATCH_COMPLETE, 0, 3},
        {"\x1bO5Q", KEY_MATCH_COMPLETE, 0, 4},
        {"\x1b[[A", KEY_MATCH_COMPLETE, 0, 4},   // Linux console F1
        {"\x1b[23$", KEY_MATCH_COMPLETE, 0, 5},  // rxvt Shift-F11
        {"\x1b[25;80R", KEY_MATCH_COMPLETE, 0, 8},
        {"\x1b[?1;2c", KEY_MATCH_COMPLETE, 0, 7},
        // Still open.
        {"\x1b", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[21;5", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[[", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1bO", KEY_MATCH_PARTIAL, 0, 0},
        {"\x1b[1 ", KEY_MATCH_PARTIAL, 0, 0},
        // Broken by a byte that cannot belong: the bytes before it.
        {"\x1b[1\r", KEY_MATCH_BROKEN, 0, 3},
        {"\x1b[\x1b", KEY_MATCH_BROKEN, 0, 2},
        {"\x1bO\x7f", KEY_MATCH_BROKEN, 0, 2},
        {"\x1b[[\x01", KEY_MATCH_BROKEN, 0, 3},
        // No sequence at all.
        {"\x1bx", KEY_MATCH_NONE, 0, 0},
        {"A", KEY_MATCH_NONE, 0, 0},
        {"", KEY_MATCH_NONE, 0, 0},
    };
    for (const Case& c : cases) {
        const KeySequenceMatch m = match(c.bytes);
        EXPECT_EQ(m.match, c.match) << testing::PrintToString(c.bytes);
        if (c.match == KEY_MATCH_COMPLETE || c.match == KEY_MATCH_BROKEN) {
            EXPECT_EQ(m.scan_code, c.scan) << testing::PrintToString(c.bytes);
            EXPECT_EQ(m.length, c.length) << testing::PrintToString(c.bytes);
        }
    }
}

TEST(KeyDecoder, CallerAndSysopStreams) {
    struct Case {
        std::string bytes;
        bool sysop;
        bool expire;
        std::vector<int> keys;
    };
    const std::vector<int> none;
    const int SEQ = KEY_SEQUENCE;
    const Case cases[] = {
        {"ab\r", false, false, {'a', 'b', '\r'}},
        {"\x7f", false, false, {127}},
        // Each of a caller's sequences is one key of no character, function
        // keys included.
        {"x\x1b[18~y", false, false, {'x', SEQ, 'y'}},
        {"\x1b[A\x1b[B\x1bOP\x1b[[A", false, false, {SEQ, SEQ, SEQ, SEQ}},
        {"\x1b[21~\x1b[21;5~", false, false, {SEQ, SEQ}},
        // A terminal's reports are no keys: dropped.
        {"\x1b[?1;2c\x1b[>0;95;0c", false, false, none},
        // The sysop's function keys are 0 + scan code; other keys as a caller's.
        {"x\x1b[18~y", true, false, {'x', 0, 65, 'y'}},
        {"\x1b[21~\x1b[21;5~\x1b[A", true, false, {0, 68, 0, 103, SEQ}},
        // A lone ESC waits; once the wait runs out it is the key 27.  A
        // sequence cut short is dropped, never spelt out as letters.
        {"\x1b", false, false, none},
        {"\x1b", false, true, {27}},
        {"\x1b[1", false, true, none},
        {"\x1bx", false, false, {27, 'x'}},
        {"\x1b\x1b[17~", true, false, {27, 0, 64}},
        // A broken sequence goes; the byte that broke it is a key again.
        {"\x1b[1\r", false, false, {'\r'}},
        {"\x1b[\x1b[A", false, false, {SEQ}},
        // A caller's 0 is dropped (telnet's CR NUL is CR), even inside a
        // sequence; the sysop's 0 takes the next byte as its scan code.
        {std::string("\0A", 2), false, false, {'A'}},
        {std::string("\r\0", 2), false, false, {'\r'}},
        {std::string("\x1b[1\0" "8~", 6), false, false, {SEQ}},
        {std::string("\0A", 2), true, false, {0, 65}},
        {std::string("\0\x1b", 2), true, false, {0, 27}},
        {std::string("\x1b[\0D", 4), true, false, {0, 'D'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.bytes, c.sysop, c.expire), c.keys)
            << testing::PrintToString(c.bytes) << (c.sysop ? " (sysop)" : " (caller)");
}

TEST(KeyDecoder, SplitSequencesAndRunaways) {
    KeyQueue q;
    KeyDecoder d;
    key_queue_reset(&q);
    key_decoder_reset(&d, true);
    // A sequence split over reads, as a byte-at-a-time relay delivers it.
    for (char c : std::string("\x1b[19~")) {
        const unsigned char b = static_cast<unsigned char>(c);
        key_decoder_feed(&d, &q, &b, 1);
    }
    EXPECT_FALSE(key_decoder_holding(&d));
    EXPECT_EQ(key_queue_pop(&q), 0);
    EXPECT_EQ(key_queue_pop(&q), 66);
    // Parameters without end are dropped at the length limit, and what
    // follows decodes as usual.
    const std::string runaway = "\x1b[" + std::string(40, '1') + "Q";
    key_decoder_feed(&d, &q, reinterpret_cast<const unsigned char*>(runaway.data()), runaway.size());
    EXPECT_FALSE(key_decoder_holding(&d));
    std::vector<int> keys;
    for (int k; (k = key_queue_pop(&q)) >= 0;) keys.push_back(k);
    EXPECT_EQ(keys.back(), 'Q');
    for (int k : keys) EXPECT_TRUE(k == '1' || k == 'Q');
}

// Two sources share one queue: the sysop's 0 and its scan code, split over
// two reads, still enter it together, so the caller's key read between
// them cannot become the scan code.
TEST(KeyDecoder, TheSysopsPairIsNeverSplitByAnotherSource) {
    KeyQueue q;
    KeyDecoder sysop, caller;
    key_queue_reset(&q);
    key_decoder_reset(&sysop, true);
    key_decoder_reset(&caller, false);
    const unsigned char nul = 0, scan = 66, key = 'B';
    key_decoder_feed(&sysop, &q, &nul, 1);
    key_decoder_feed(&caller, &q, &key, 1);
    key_decoder_feed(&sysop, &q, &scan, 1);
    std::vector<int> keys;
    for (int k; (k = key_queue_pop(&q)) >= 0;) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int>{'B', 0, 66}));
}

}  // namespace
