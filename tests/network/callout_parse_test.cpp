// The CALLOUT.NET parser over bytes in memory: records, options, numbers,
// quoted texts, and the bounds of the buffer (each case is parsed from a
// block of exactly its own size, so a read past the end shows under the
// sanitizers).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/callout_plain.h"
#include "board/network_files.h"

namespace {

struct Rec {
    unsigned node;
    unsigned flags;
    int start;
    int end;
};

bool operator==(const Rec& a, const Rec& b) {
    return a.node == b.node && a.flags == b.flags && a.start == b.start && a.end == b.end;
}

std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{@" << r.node << " flags " << r.flags << " (" << r.start << ")" << r.end << "}";
}

// piece: the bytes handed over in pieces of that size, as a file is read
// (0: all at once).
std::vector<Rec> parse(const std::string& bytes, size_t piece = 0) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() ? bytes.size() : 1]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    size_t cap = callout_capacity(exact.get(), bytes.size());
    std::vector<CalloutEntry> out(cap);
    size_t n = parse_callout(exact.get(), bytes.size(), out.data(), cap, piece);
    EXPECT_LE(n, cap);
    std::vector<Rec> recs;
    for (size_t i = 0; i < n; ++i) recs.push_back({out[i].node, out[i].flags, out[i].window_start, out[i].window_end});
    return recs;
}

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Rec> want;
};

TEST(CalloutParse, RecordsAndOptions) {
    const Case cases[] = {
        {"empty file", "", {}},
        {"one record with options", "@12 -(2)6", {{12, 0x02, 2, 6}}},
        {"every flag", "@1 - = + ~", {{1, 0x1E, -1, -1}}},
        {"passed-over characters", "@4 &!;^%/\\ 12", {{4, 0, -1, -1}}},
        {"options before the first record", "- = + ~ (3)4 @5", {{5, 0, -1, -1}}},
        {"minus before a window hour", "@7 (-1)9", {{7, 0x02, -1, 9}}},
        {"plus before a window hour", "@3 (+5)", {{3, 0x08, 5, 0}}},  // ")" reads no digits: 0
        {"negative end hour", "@3 (5)-2", {{3, 0x02, 5, -2}}},
        {"hour keeps its low 8 bits", "@3 (-200)300", {{3, 0x02, 56, 44}}},
        {"node keeps its low 16 bits", "@70000", {{4464, 0, -1, -1}}},
        {"huge node number wraps, no overflow", "@99999999999999999999", {{65535, 0, -1, -1}}},
        {"white space before a number", "@\r\n\t 42 (\n8)17", {{42, 0, 8, 17}}},
        {"no number", "@x(y)", {{0, 0, 0, 0}}},
        {"two records for one node", "@5 +\r\n@5 (1)3\r\n", {{5, 0x08, -1, -1}, {5, 0, 1, 3}}},
        {"zero bytes are passed over", std::string("@1\0-\0@2", 7), {{1, 0x02, -1, -1}, {2, 0, -1, -1}}},
        {"record right after a record", "@@5", {{0, 0, -1, -1}, {5, 0, -1, -1}}},
        {"quoted text hides its at sign", "@8 \"@9 x\" -", {{8, 0x02, -1, -1}}},
        {"quote before the first record", "\"@1\"@2", {{2, 0, -1, -1}}},
        {"unclosed quote reaches 20 bytes", "@8 \"abcdefghijklmnopqrs@9", {{8, 0, -1, -1}}},
        {"past 20 bytes the scan resumes", "@8 \"abcdefghijklmnopqrst@9", {{8, 0, -1, -1}, {9, 0, -1, -1}}},
        {"closing quote as 20th byte", "@8 \"abcdefghijklmnopqrs\"@9", {{8, 0, -1, -1}, {9, 0, -1, -1}}},
        {"empty quoted text", "@8 \"\"-", {{8, 0x02, -1, -1}}},
        {"number at the very end", "@12", {{12, 0, -1, -1}}},
        {"window open at the very end", "@1 (", {{1, 0, 0, -1}}},
        {"minus at the very end", "@1 -", {{1, 0x02, -1, -1}}},
        {"quote at the very end", "@1 \"", {{1, 0, -1, -1}}},
        {"quote within the last bytes", "@1 \"abc", {{1, 0, -1, -1}}},
        {"only option characters", "-=+~()\"&!;^%/\\", {}},
        {"only at signs", "@@@", {{0, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, -1, -1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.want, parse(c.bytes)) << c.what;
        // Cut into pieces anywhere: inside a number, a run of blanks, a
        // quoted text, a run of at signs.
        for (size_t piece = 1; piece <= c.bytes.size(); ++piece)
            EXPECT_EQ(c.want, parse(c.bytes, piece)) << c.what << ", pieces of " << piece;
    }
}

TEST(CalloutParse, PiecesOfAnySizeParseAsTheWhole) {
    // Long runs that outlast a piece: blanks before a number, digits, at
    // signs, and every option around them.
    std::string s = "@" + std::string(300, ' ') + "17 (" + std::string(40, '0') + "8)" + std::string(70, '9') + "-";
    s += std::string(1000, '@') + "42 \"abc\" = @" + std::string(200, '\t') + "-5 +\"" + std::string(30, 'x') + "@9";
    std::mt19937 gen(11);
    const char alphabet[] = "@@@-=+~()\"&0123456789    \r\n";
    for (int i = 0; i < 3000; ++i) s += alphabet[gen() % (sizeof alphabet - 1)];
    const std::vector<Rec> whole = parse(s);
    ASSERT_GT(whole.size(), 100u);
    for (size_t piece : {1, 2, 3, 5, 7, 8, 15, 16, 17, 23, 24, 25, 31, 64, 100, 255, 1024}) {
        const std::vector<Rec> got = parse(s, piece);
        ASSERT_EQ(whole.size(), got.size()) << "pieces of " << piece;
        for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], got[i]) << "record " << i << ", pieces of " << piece;
    }
}

// Lists as boards write them and worse, long enough to cross many pieces:
// quoted texts of every length about the reach of 20 (closed, unclosed, a
// closing quote that opens the next), windows whole and cut, signs and
// blanks before numbers, runs of at signs; then any bytes at all.
std::string random_list(std::mt19937& gen, size_t bytes) {
    static const char* const options[] = {" -", " =", " +", " ~", " &", " !", " (3)17", " (22)6", " ( 5)", "(-1)9",
                                          " )8",  "@",  " \"\"", "  ", "(8)", "(123)4", "(7)-2", " *", "\0"};
    static const char text[] = "ab-@(\")=x+~\0";
    std::string s;
    if (gen() % 4 == 0) {
        while (s.size() < bytes) s += static_cast<char>(gen() % 3 ? text[gen() % (sizeof text - 1)] : gen());
        return s;
    }
    while (s.size() < bytes) {
        s += "@" + std::to_string(gen() % 70000);
        for (unsigned k = gen() % 4; k > 0; --k) s += options[gen() % (sizeof options / sizeof *options)];
        s += " \"";
        for (unsigned k = gen() % 26; k > 0; --k) s += gen() % 4 ? 'a' : text[gen() % (sizeof text - 1)];
        if (gen() % 5) s += '"';
        s += gen() % 2 ? "\r\n" : "";
    }
    return s;
}

TEST(CalloutParse, AgreesWithAPlainReadingOfTheRules) {
    std::mt19937 gen(20);
    for (int round = 0; round < 300; ++round) {
        const std::string s = random_list(gen, 100 + gen() % 3000);
        const std::vector<CalloutEntry> plain =
            PlainCallout{reinterpret_cast<const uint8_t*>(s.data()), s.size()}.parse();
        std::vector<Rec> want;
        for (const CalloutEntry& e : plain) want.push_back({e.node, e.flags, e.window_start, e.window_end});
        ASSERT_EQ(want, parse(s)) << "round " << round;
        const size_t piece = 1 + gen() % 400;
        ASSERT_EQ(want, parse(s, piece)) << "round " << round << ", pieces of " << piece;
    }
}

TEST(CalloutParse, CapacityIsTheAtSignCount) {
    // Every '@', whatever its neighbours and its place in the bytes.
    std::string s;
    for (int i = 0; i < 300; ++i) s += (i % 7 == 0 || i % 13 == 0) ? '@' : static_cast<char>('A' + i % 20);
    size_t want = 0;
    for (char c : s) want += c == '@';
    for (size_t len = 0; len <= s.size(); len += 37) {
        size_t n = 0;
        for (size_t i = 0; i < len; ++i) n += s[i] == '@';
        EXPECT_EQ(n, callout_capacity(reinterpret_cast<const unsigned char*>(s.data()), len)) << len;
    }
    EXPECT_EQ(want, callout_capacity(reinterpret_cast<const unsigned char*>(s.data()), s.size()));
    // Bytes that differ from '@' by one bit are not counted.
    std::string near("\xC0`A?\x40\x41\x00@", 8);
    near.resize(16, 'B');
    EXPECT_EQ(2u, callout_capacity(reinterpret_cast<const unsigned char*>(near.data()), near.size()));
}

TEST(CalloutParse, RandomBytesStayInsideTheBuffer) {
    std::mt19937 gen(7);
    const char alphabet[] = "@-=+~()\"&!;^%/\\0123456789 \r\n";
    for (int round = 0; round < 200; ++round) {
        std::string s(gen() % 200, '\0');
        for (char& c : s) c = (gen() & 1) ? alphabet[gen() % (sizeof alphabet - 1)] : static_cast<char>(gen());
        std::vector<Rec> recs = parse(s);
        size_t ats = 0;
        for (char c : s) ats += c == '@';
        EXPECT_LE(recs.size(), ats);
    }
}

TEST(CalloutParse, NeverFillsPastTheCapacityGiven) {
    const std::string s = "@1 @2 @3 @4";
    std::vector<CalloutEntry> out(2 + 1);
    out[2].node = 999;
    size_t n = parse_callout(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out.data(), 2);
    EXPECT_EQ(2u, n);
    EXPECT_EQ(2, out[1].node);
    EXPECT_EQ(999, out[2].node);
}

}  // namespace
