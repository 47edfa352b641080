// Loading CALLOUT.NET and CONTACT.NET into the current network: whole
// records only, missing files as no table, files of every size and kind,
// and the end of the program when memory runs out.
#include <map>
#include <random>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "net_test.h"
#include "network/callout_plain.h"
#include "board/network_files.h"
#include "control/call_files.h"

namespace {

class NetFilesTest : public NetTest {};

std::string contact_bytes(const std::vector<ContactRec>& recs) {
    std::vector<unsigned char> v = encode_contacts(recs);
    return std::string(v.begin(), v.end());
}

TEST_F(NetFilesTest, ContactRecordsAreWholeRecordsOfTheFile) {
    const std::string two = contact_bytes({{12, 1000, 2000, 3000, 4096}, {65535, 0xFFFFFFFFu, 0, 7, 1}});
    struct {
        size_t bytes;
        long records;
    } sizes[] = {{0, 0}, {33, 0}, {34, 1}, {67, 1}, {68, 2}};
    for (auto s : sizes) {
        harness_reset();
        Board b = board_with({wwivnet({}, {})});
        b.files.push_back({"net/CONTACT.NET", (two + std::string(100, 'z')).substr(0, s.bytes)});
        load(b);
        load_contact();
        ASSERT_NE(nullptr, networks[0].contacts) << s.bytes;
        EXPECT_EQ(s.records, networks[0].contact_count) << s.bytes;
    }
    // And the fields of each record; 100 bytes give 2 records, the last 32
    // bytes are not read.
    harness_reset();
    Board b = board_with({wwivnet({}, {})});
    b.files.push_back({"net/CONTACT.NET", two + std::string(32, '\xFF')});
    load(b);
    load_contact();
    ASSERT_EQ(2, networks[0].contact_count);
    const ContactEntry& a = networks[0].contacts[0];
    EXPECT_EQ(12, a.node);
    EXPECT_EQ(1000u, a.last_connect);
    EXPECT_EQ(2000u, a.last_transfer);
    EXPECT_EQ(3000u, a.last_attempt);
    EXPECT_EQ(4096u, a.bytes_pending);
    const ContactEntry& z = networks[0].contacts[1];
    EXPECT_EQ(65535, z.node);
    EXPECT_EQ(0xFFFFFFFFu, z.last_connect);
    EXPECT_EQ(7u, z.last_attempt);
    EXPECT_EQ(1u, z.bytes_pending);
}

TEST_F(NetFilesTest, MissingFilesLeaveNoTableAndFreeEmptiesIt) {
    load(board_with({wwivnet({}, {})}));
    load_callout();
    load_contact();
    EXPECT_EQ(nullptr, networks[0].callouts);
    EXPECT_EQ(0, networks[0].callout_count);
    EXPECT_EQ(nullptr, networks[0].contacts);
    EXPECT_EQ(0, networks[0].contact_count);

    write_file(path("net/CALLOUT.NET"), "@1 @2");
    write_file(path("net/CONTACT.NET"), contact_bytes({{1, 0, 0, 0, 5}}));
    load_callout();
    load_contact();
    EXPECT_EQ(2, networks[0].callout_count);
    EXPECT_EQ(1, networks[0].contact_count);
    // A new load replaces the table.
    write_file(path("net/CALLOUT.NET"), "@3");
    load_callout();
    ASSERT_EQ(1, networks[0].callout_count);
    EXPECT_EQ(3, networks[0].callouts[0].node);

    free_callout();
    free_contact();
    EXPECT_EQ(nullptr, networks[0].callouts);
    EXPECT_EQ(0, networks[0].callout_count);
    EXPECT_EQ(nullptr, networks[0].contacts);
    EXPECT_EQ(0, networks[0].contact_count);
}

TEST_F(NetFilesTest, EachLoadWorksOnTheSelectedNetwork) {
    load(board_with({wwivnet("@1", {}), {"Fido", "fido", 9, std::string("@7 @8"), {}, {}}}));
    select_network(1);
    load_callout();
    EXPECT_EQ(nullptr, networks[0].callouts);
    ASSERT_EQ(2, networks[1].callout_count);  // its directory had no final separator
    EXPECT_EQ(8, networks[1].callouts[1].node);
}

// A CALLOUT.NET of 64 KB and more, and more than 65535 records, parsed
// whole: the table keeps the last record of every node, in node order.
TEST_F(NetFilesTest, LargeCalloutFilesKeepEveryNode) {
    std::string text;
    const long records = 70000;
    for (long i = 0; i < records; ++i) text += "@" + std::to_string(i % 60000 + 1) + (i % 2 ? " -" : "") + "\n";
    text += "@4242 (22)6 \"last one\"";
    ASSERT_GT(text.size(), 65536u * 8);
    load(board_with({wwivnet(text, {})}));
    load_callout();
    ASSERT_EQ(60000, networks[0].callout_count);
    for (long i = 0; i < 60000; ++i) ASSERT_EQ(i + 1, networks[0].callouts[i].node);
    EXPECT_EQ(2, networks[0].callouts[1].flags);
    EXPECT_EQ(0, networks[0].callouts[2].flags) << "node 3's last record has no option";
    const CalloutEntry& last = networks[0].callouts[4241];
    EXPECT_EQ(22, last.window_start);
    EXPECT_EQ(6, last.window_end);

    // Records packed tighter than any working file: the table stays small.
    write_file(path("net/CALLOUT.NET"), std::string(100000, '@') + "7 -");
    load_callout();
    ASSERT_EQ(2, networks[0].callout_count);
    EXPECT_EQ(0, networks[0].callouts[0].node);
    EXPECT_EQ(7, networks[0].callouts[1].node);
    EXPECT_EQ(2, networks[0].callouts[1].flags);
}

TEST_F(NetFilesTest, NetworksOnTheSameFilesShareOneParse) {
    BoardNetwork other = wwivnet(std::nullopt, std::nullopt);
    other.name = "Other";
    BoardNetwork apart{"Apart", "apart/", 9, std::string("@9"), std::vector<ContactRec>{{9, 0, 0, 0, 1}}, {}};
    load(board_with({wwivnet("@1 @2", std::vector<ContactRec>{{1, 0, 0, 0, 5}}), other, apart}));
    for (int i = 0; i < 3; ++i) {
        select_network(i);
        load_callout();
        load_contact();
    }
    EXPECT_EQ(networks[0].callouts, networks[1].callouts);
    EXPECT_EQ(networks[0].contacts, networks[1].contacts);
    EXPECT_EQ(2, networks[1].callout_count);
    EXPECT_NE(networks[0].callouts, networks[2].callouts);
    // Letting one network's tables go leaves the other's whole.
    select_network(1);
    free_callout();
    free_contact();
    EXPECT_EQ(2, networks[0].callout_count);
    EXPECT_EQ(2, networks[0].callouts[1].node);
    EXPECT_EQ(5u, networks[0].contacts[0].bytes_pending);
}

// Every contact the screen may list, in file order: the rows kept and,
// for a file too large to keep, the rest read from the file, less those
// without a call-out record.
std::vector<ContactEntry> listed_contacts(const NetworkEntry& net) {
    std::vector<ContactEntry> all(net.contacts, net.contacts + net.contact_count);
    ContactStream rest;
    EXPECT_EQ(LOAD_OK, open_contact_rest(net, &rest).status);
    ContactEntry c;
    while (next_contact(&rest, &c))
        if (callout_index(net, c.node) >= 0) all.push_back(c);
    return all;
}

// Lists of a few records and of many, nodes often repeated and options
// of every kind: the table is the last record of each node the list
// holds, in node order, and the node set the contact pass filters by is
// that table's.
TEST_F(NetFilesTest, TheTableIsTheLastRecordOfEachNodeInNodeOrder) {
    std::mt19937 gen(5);
    static const char* const options[] = {"", " -", " =", " + ~", " (3)17", " (22)6", " &", " \"pw\""};
    for (size_t records : {0, 1, 2, 50, 1000, 4096, 4097, 9000}) {
        std::string text;
        for (size_t i = 0; i < records; ++i) {
            const unsigned node = gen() % 4 ? gen() % 65536 : gen() % 300;
            text += "@" + std::to_string(node) + options[gen() % 8] + options[gen() % 8] + "\r\n";
        }
        std::map<uint16_t, CalloutEntry> last;
        for (const CalloutEntry& e : PlainCallout{reinterpret_cast<const uint8_t*>(text.data()), text.size()}.parse())
            last[e.node] = e;
        harness_reset();
        load(board_with({wwivnet(text, std::vector<ContactRec>{{7, 0, 0, 0, 1}})}));
        load_callout();
        const NetworkEntry& n = networks[0];
        ASSERT_NE(nullptr, n.callouts) << records;
        ASSERT_EQ(static_cast<long>(last.size()), n.callout_count) << records;
        long i = 0;
        for (const auto& [node, e] : last) {
            const CalloutEntry& got = n.callouts[i++];
            ASSERT_EQ(node, got.node) << records;
            EXPECT_EQ(e.flags, got.flags) << records << " node " << node;
            EXPECT_EQ(e.window_start, got.window_start) << records << " node " << node;
            EXPECT_EQ(e.window_end, got.window_end) << records << " node " << node;
        }
        // The contact of node 7 is listed exactly when the list calls it.
        load_contact();
        EXPECT_EQ(last.count(7) ? 1 : 0, static_cast<long>(listed_contacts(n).size())) << records;
    }
}

enum class Damage { Missing, Empty, Partial, Huge, Directory, Random };

struct DamageCase {
    Damage damage;
    const char* what;
    long callouts;  // records made, -1: no table
    long contacts;
};

// Bytes for CALLOUT.NET and CONTACT.NET damaged the same way.
std::string damaged(Damage d, bool contact, unsigned seed) {
    switch (d) {
        case Damage::Missing:
        case Damage::Directory: return "";
        case Damage::Empty: return "";
        case Damage::Partial: return contact ? std::string(20, '\x01') : std::string("@1 (2");
        case Damage::Huge: {
            if (contact) return contact_bytes(std::vector<ContactRec>(100000, ContactRec{5, 1, 2, 3, 4}));
            std::string s;
            while (s.size() < (3u << 20)) s += "@5 - = (8)17 \"a quoted text\" ! ; ^\r\n";
            return s;
        }
        case Damage::Random: {
            std::mt19937 gen(seed);
            std::string s(50000, '\0');
            for (char& c : s) c = static_cast<char>(gen());
            return s;
        }
    }
    return "";
}

TEST_F(NetFilesTest, DamagedFilesGiveTablesOrNone) {
    const DamageCase cases[] = {
        {Damage::Missing, "missing", -1, -1},
        {Damage::Directory, "a directory", -1, -1},
        {Damage::Empty, "empty", 0, 0},
        {Damage::Partial, "a partial record", 1, 0},
        {Damage::Huge, "huge", -2, 100000},  // -2: checked below
        {Damage::Random, "random bytes", -2, -2},
    };
    for (const DamageCase& c : cases) {
        fresh_start();
        Board b = board_with({wwivnet({}, {})});
        if (c.damage != Damage::Missing && c.damage != Damage::Directory) {
            b.files.push_back({"net/CALLOUT.NET", damaged(c.damage, false, 1)});
            b.files.push_back({"net/CONTACT.NET", damaged(c.damage, true, 2)});
        }
        load(b);
        if (c.damage == Damage::Directory) {
            ASSERT_TRUE(std::filesystem::create_directory(path("net/CALLOUT.NET")));
            ASSERT_TRUE(std::filesystem::create_directory(path("net/CONTACT.NET")));
        }
        load_callout();
        load_contact();
        const NetworkEntry& n = networks[0];
        if (c.callouts == -1) {
            EXPECT_EQ(nullptr, n.callouts) << c.what;
        } else if (c.callouts >= 0) {
            EXPECT_EQ(c.callouts, n.callout_count) << c.what;
        } else {
            std::string bytes = damaged(c.damage, false, 1);
            size_t cap = callout_capacity(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            std::vector<CalloutEntry> want(cap);
            want.resize(parse_callout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), want.data(), cap));
            std::set<uint16_t> nodes;
            for (const CalloutEntry& e : want) nodes.insert(e.node);
            EXPECT_EQ(static_cast<long>(nodes.size()), n.callout_count) << c.what;
        }
        long want_contacts = c.contacts;
        if (want_contacts == -2) {  // the records with bytes pending for a node that is called
            const std::string bytes = damaged(c.damage, true, 2);
            want_contacts = 0;
            for (size_t at = 0; at + 34 <= bytes.size(); at += 34) {
                const unsigned char* r = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
                const bool pending = r[30] | r[31] | r[32] | r[33];
                if (pending && callout_index(n, static_cast<uint16_t>(r[0] | r[1] << 8)) >= 0) ++want_contacts;
            }
        }
        if (c.contacts == -1)
            EXPECT_EQ(nullptr, n.contacts) << c.what;
        else
            EXPECT_EQ(want_contacts, static_cast<long>(listed_contacts(n).size())) << c.what;
        EXPECT_EQ("", harness_output()) << c.what;
    }
}

// The platform's allocator, watched: the largest request it was asked for.
size_t largest_request;
void* (*watched_alloc)(size_t);
void* watching_alloc(size_t size) {
    if (size > largest_request) largest_request = size;
    return watched_alloc(size);
}

TEST_F(NetFilesTest, SizesComeFromTheFileLengthNeverFromItsContents) {
    // Counts and numbers as large as the fields hold, in a file of a few bytes.
    load(board_with({wwivnet("@65535 (255)255 @65535", std::vector<ContactRec>{{65535, ~0u, ~0u, ~0u, ~0u}})}));
    largest_request = 0;
    watched_alloc = platform.alloc_zeroed;
    platform.alloc_zeroed = watching_alloc;
    load_callout();
    load_contact();
    platform.alloc_zeroed = watched_alloc;
    EXPECT_EQ(1, networks[0].callout_count) << "the last record of node 65535";
    EXPECT_EQ(1, networks[0].contact_count);
    EXPECT_LE(largest_request, size_t{3 * CONTACT_RECORD_BYTES}) << "the contact file's record and two spare";
}

TEST_F(NetFilesTest, NoMemoryIsTheLoadsAnswerAndTheCallerEndsTheProgram) {
    const std::string few = "@1 @2 @3";
    const std::string many(5000, '@');
    // CALLOUT.NET: the first request is the piece's buffer (the file is
    // smaller than a piece), the second the table of its nodes and 2
    // spare, however many records name them.  CONTACT.NET: one block of
    // its 34-byte records and 2 spare.
    struct {
        int granted;
        bool contact;
        const std::string& callout;
        long needed;
    } cases[] = {
        {0, false, few, static_cast<long>(few.size())},
        {1, false, few, static_cast<long>(5 * sizeof(CalloutEntry))},
        {1, false, many, static_cast<long>(3 * sizeof(CalloutEntry))},
        {0, true, few, 4 * 34},
    };
    for (const auto& c : cases) {
        harness_reset();
        load(board_with({wwivnet(c.callout, std::vector<ContactRec>{{1, 0, 0, 0, 9}, {2, 0, 0, 0, 9}})}));
        harness_fail_allocs_after(c.granted);
        const LoadResult r = c.contact ? load_contact() : load_callout();
        EXPECT_EQ(LOAD_NO_MEMORY, r.status) << c.needed;
        EXPECT_EQ(c.needed, r.needed);
        EXPECT_EQ("", harness_output()) << "a load never prints";
        EXPECT_EQ(nullptr, c.contact ? static_cast<void*>(networks[0].contacts) : networks[0].callouts);
        EXPECT_EQ(1, exit_code_of([&] { end_if_out_of_memory(r); }));
        EXPECT_EQ("\r\nNot enough memory, needed " + std::to_string(c.needed) + " bytes.\r\n\r\n", harness_output());
    }
    // A load that had its memory ends nothing.
    harness_reset();
    load(board_with({wwivnet(few, {})}));
    EXPECT_EQ(-1, exit_code_of([] { end_if_out_of_memory(load_callout()); }));
    EXPECT_EQ(3, networks[0].callout_count);
}

}  // namespace
