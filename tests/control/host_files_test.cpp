// The host's CONFIG.DAT (or config.json), STATUS.DAT and NETWORKS.DAT, the
// selected network, and the messages that end a call when they are missing
// (host_files_posix_test.cpp: what only POSIX can do to them).
#include <unistd.h>

#include <string>
#include <vector>

#include "board/call_info.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "control_test.h"
#include "board/user_record.h"
#include "control/call_files.h"

namespace {

// Checks what a call takes from the host's files into host_config, host_status and the network
// list, and how it ends when one is missing or unusable. Tests edit an in-memory Board, which load
// writes and enters before it reads the drop file and then the host files; the results are read
// from the globals. Other tests run a whole call and compare its output, or hand JSON text
// straight to the parser. Since the globals and the working directory outlive a case, loops reset
// the state between cases and go back to home_ after load.
class HostFilesTest : public ControlTest {
protected:
    // Writes the board, enters it and loads its host files as a call does.
    void load(const Board& b) {
        // Entering comes first because CHAIN.TXT is a relative name. A failed ASSERT here leaves
        // load, not the test that called it.
        enter(b);
        ASSERT_EQ(0, read_drop_file("CHAIN.TXT"));
        load_call_files();
    }
    // A board with the host's network software on and NETWORKS.DAT as given.
    static Board with_networks_dat(const std::string& bytes) {
        Board b = default_board();
        // A net version other than 0 is what makes the door read NETWORKS.DAT; with 0 the file is
        // ignored.
        put_u16(b.status, ST_NET_VERSION, 38);
        b.files.push_back({"data/NETWORKS.DAT", bytes});
        return b;
    }
    static std::string networks_bytes(const std::vector<BoardNetwork>& nets) {
        std::vector<unsigned char> v = encode_networks(nets);
        // Built from the iterator range, so zero bytes inside the records are kept instead of
        // ending the string.
        return std::string(v.begin(), v.end());
    }
};

TEST_F(HostFilesTest, DecodesTheFieldsOfConfigAndStatus) {
    Board b = default_board();
    put_u16(b.config, CFG_CHAT_START, 1200);
    put_u16(b.config, CFG_CHAT_END, 1380);
    put_u16(b.config, CFG_EVENT_TIME, 180);
    put_u16(b.config, CFG_NET_ONLY_START, 60);
    put_u16(b.config, CFG_NET_ONLY_END, 120);
    // Above 2147483647, so a decoder that took the four bytes as signed would not give this number
    // back.
    put_u32(b.config, CFG_REGISTRATION, 4000000000u);
    put_u16(b.status, ST_FEEDBACK_TODAY, 3);
    put_u16(b.status, ST_NET_VERSION, 0);
    load(b);

    const HostConfig& c = host_config;
    EXPECT_STREQ("data/", c.data_dir);
    EXPECT_STREQ("Test Board", c.system_name);
    EXPECT_STREQ("The Sysop", c.sysop_name);
    EXPECT_EQ(1, c.node_number);
    EXPECT_EQ(500, c.max_users);
    EXPECT_EQ(1200, c.chat_start);
    EXPECT_EQ(1380, c.chat_end);
    EXPECT_EQ(180, c.event_time);
    EXPECT_EQ(60, c.net_only_start);
    EXPECT_EQ(120, c.net_only_end);
    EXPECT_EQ(4000000000u, c.registration_number);

    const HostStatus& s = host_status;
    EXPECT_STREQ("12/22/26", s.date_today);
    EXPECT_STREQ("12/22/26", s.last_active_date);
    EXPECT_STREQ("12/20/26", s.gfiles_date);
    EXPECT_EQ(3, s.user_count);
    EXPECT_EQ(5, s.calls_today);
    EXPECT_EQ(2, s.posts_today);
    EXPECT_EQ(1, s.email_today);
    EXPECT_EQ(3, s.feedback_today);
    EXPECT_EQ(1, s.uploads_today);
    EXPECT_EQ(95, s.active_minutes_today);
    EXPECT_EQ(100u, s.caller_number);
    EXPECT_EQ(431, s.host_version);
    EXPECT_EQ(0, s.net_version);
}

TEST_F(HostFilesTest, TextsWithoutTerminatorEndAtTheirField) {
    Board b = default_board();
    // Fills the bytes up to the sysop's name, so no zero ends the system name; the decoder has to
    // stop by itself after 50 characters.
    for (size_t i = CFG_SYSTEM_NAME; i < CFG_SYSOP_NAME; ++i) b.config[i] = 'S';
    // The file ends 20 bytes into the sysop's name, so max_users lies past its end and is expected
    // as 0.
    b.config.resize(CFG_SYSOP_NAME + 20);  // a short CONFIG.DAT: the rest reads as zero
    for (size_t i = 0; i < 40; ++i) b.status[i] = '9';
    // Nine characters fill the nine-byte field exactly. CR, LF and DEL are not printable and come
    // out as dots: "12/20", two dots, "2", one dot.
    put_text(b.status, ST_GFILES_DATE, 0, "12/20\r\n2\x7f");
    load(b);
    EXPECT_EQ(std::string(50, 'S'), host_config.system_name);
    EXPECT_EQ(0, host_config.max_users);
    // The status dates are 9-byte fields, shown whole and printable.
    EXPECT_STREQ("999999999", host_status.date_today);
    EXPECT_STREQ("999999999", host_status.last_active_date);
    EXPECT_STREQ("12/20..2.", host_status.gfiles_date);
}

// The separator added matches the path: a slash where there is none yet, a backslash after a path
// with backslashes alone, a slash after the mixed path that starts with one. A path that already
// ends in a separator is left alone, and an empty one stays empty, since a lone "/" would mean the
// root directory.
TEST_F(HostFilesTest, TheHostsDataDirectoryEndsInASeparator) {
    struct Case {
        std::string given;
        std::string taken;
    } cases[] = {
        {"data", "data/"},
        {"data/", "data/"},
        {"C:\\WWIV\\DATA", "C:\\WWIV\\DATA\\"},
        {"C:\\WWIV\\DATA\\", "C:\\WWIV\\DATA\\"},
        {"/srv/bbs\\data", "/srv/bbs\\data/"},
        {std::string(80, 'd'), std::string(80, 'd') + "/"},  // the field is full: the separator still fits
        {"", ""},
    };
    for (const Case& c : cases) {
        harness_reset();
        Board b = default_board();
        // The field takes 81 bytes, 80 characters and a terminator, so the longest case grows to
        // 81 characters in host_config and needs more room there than in the file.
        put_text(b.config, CFG_DATA_DIR, 81, c.given);
        load(b);
        EXPECT_EQ(c.taken, host_config.data_dir) << c.given;
        ASSERT_EQ(0, chdir(home_));
    }
    // And where NETWORKS.DAT is looked for: "data" finds data/NETWORKS.DAT.
    harness_reset();
    Board b = with_networks_dat(networks_bytes({{"ONE", "n1", 1, {}, {}, {}}, {"TWO", "n2", 2, {}, {}, {}}}));
    put_text(b.config, CFG_DATA_DIR, 81, "data");
    load(b);
    EXPECT_EQ(2, network_count);
}

TEST_F(HostFilesTest, NetworksDatOf250BytesHoldsTwoNetworks) {
    std::string bytes = networks_bytes({{"WWIVnet         ", "net1", 4711, {}, {}, {}},
                                        {"ABCDEFGHIJKLMNOP", "C:\\NET2\\", 0, {}, {}, {}}});
    // Two records of 100 bytes and 50 bytes of filler make 250. The count is the number of whole
    // records, 250 / 100 = 2, and the rest is ignored.
    load(with_networks_dat(bytes + std::string(50, '\x7f')));
    ASSERT_EQ(2, network_count);
    // The spaces that pad the name in the file are gone after decoding.
    EXPECT_STREQ("WWIVnet", networks[0].name);
    EXPECT_STREQ("net1/", networks[0].directory);
    EXPECT_EQ(4711, networks[0].node_number);
    EXPECT_STREQ("ABCDEFGHIJKLMNOP", networks[1].name);  // 16 bytes, no terminator
    EXPECT_STREQ("C:\\NET2\\", networks[1].directory);
    EXPECT_FALSE(networks[1].tables_loaded);
    // Loading selects the first network, and current_node follows it: 4711 is that record's node,
    // not the one in CONFIG.DAT.
    EXPECT_EQ(0, current_network);
    EXPECT_EQ(4711, current_node);
}

TEST_F(HostFilesTest, SelectNetworkMovesOnlyWithinTheList) {
    load(with_networks_dat(networks_bytes({{"ONE", "n1/", 1, {}, {}, {}}, {"TWO", "n2/", 2, {}, {}, {}}})));
    select_network(1);
    EXPECT_EQ(1, current_network);
    EXPECT_EQ(2, current_node);
    // With two networks the valid indexes are 0 and 1, so 2 is the first one past the end. A
    // refused index must leave both current_network and current_node as they were.
    for (int bad : {-1, 2, 3, 1000, -1000}) {
        select_network(bad);
        EXPECT_EQ(1, current_network) << bad;
        EXPECT_EQ(2, current_node) << bad;
    }
    select_network(0);
    EXPECT_EQ(1, current_node);
}

TEST_F(HostFilesTest, WithoutAUsableListTheHostsOwnNetworkStandsIn) {
    // An empty file and one of 99 bytes, a byte short of one record: both hold no whole record and
    // count as no list.
    for (const std::string& bytes : {std::string(), std::string(99, 'x')}) {
        harness_reset();
        load(with_networks_dat(bytes));
        ASSERT_EQ(1, network_count);
        EXPECT_STREQ("WWIVnet", networks[0].name);
        EXPECT_STREQ("data/", network_directory(networks[0]));
        EXPECT_EQ(1, current_node);  // CONFIG.DAT's node number
    }
    harness_reset();
    Board b = default_board();
    // Networking is on but the file is absent, which must give the same single entry as an
    // unusable file.
    put_u16(b.status, ST_NET_VERSION, 38);
    load(b);  // no NETWORKS.DAT at all
    EXPECT_EQ(1, network_count);
}

TEST_F(HostFilesTest, NetVersionZeroReadsNoNetworks) {
    Board b = with_networks_dat(networks_bytes({{"WWIVnet", "n1/", 4711, {}, {}, {}}}));
    // Overrides the version set by with_networks_dat. The record in the file is sound, so an empty
    // list can only come from the version being 0.
    put_u16(b.status, ST_NET_VERSION, 0);
    load(b);
    EXPECT_EQ(0, network_count);
    // A null list, count 0, index -1 and node 0 together are the state without networks; the tests
    // for lack of memory expect the same four values.
    EXPECT_EQ(nullptr, networks);
    EXPECT_EQ(-1, current_network);
    EXPECT_EQ(0, current_node);
    // Index 0 is out of range too when the count is 0, so the selection stays at -1.
    select_network(0);
    EXPECT_EQ(-1, current_network);
}

TEST_F(HostFilesTest, WithoutMemoryForTheListTheCallGoesOnWithoutNetworks) {
    const std::string two = networks_bytes({{"ONE", "n1/", 1, {}, {}, {}}, {"TWO", "n2/", 2, {}, {}, {}}});
    struct Case {
        const char* what;
        bool with_file;
        // How many allocations succeed before the rest fail. With a file, 0 stops at the block for
        // the raw records and 1 lets that through and stops at the decoded list. Both messages
        // give 200 bytes, two records of 100; the default entry alone asks for 100.
        int allocs_before_failure;
        const char* message;
    } cases[] = {
        {"the records' block", true, 0, "Insufficient memory (200 bytes) for networks.dat.\r\n"},
        {"the decoded list", true, 1, "Insufficient memory (200 bytes) for networks.dat.\r\n"},
        {"the default entry", false, 0, "Insufficient memory (100 bytes) for networks.dat.\r\n"},
    };
    for (const Case& c : cases) {
        fresh_start();
        Board b = c.with_file ? with_networks_dat(two) : default_board();
        put_u16(b.status, ST_NET_VERSION, 38);
        set_drop(b, DROP_ANSI, "0");
        // Turns the network line on, so its absence from the menu below is due to the empty list
        // and not to the switch.
        set_switch(b, CFG_LINE_NETWORK, true);
        harness_fail_allocs_after(c.allocs_before_failure);
        load(b);
        EXPECT_EQ(c.message, harness_output()) << c.what;
        EXPECT_EQ(0, network_count) << c.what;
        EXPECT_EQ(nullptr, networks) << c.what;
        EXPECT_EQ(-1, current_network) << c.what;
        EXPECT_EQ(0, current_node) << c.what;
        ASSERT_EQ(0, chdir(home_));

        // A whole call: the message, no N entry, and the goodbye.
        harness_reset();
        // The reset cleared the failure set up for load, so it has to be set again for the whole
        // call.
        harness_fail_allocs_after(c.allocs_before_failure);
        // Y accepts the extended information screens and q leaves the menu, so the call reaches
        // its goodbye.
        harness_keys("Yq");
        DoorRun r = run(b);
        EXPECT_EQ(0, r.exit_code) << c.what;
        const std::string out = no_time(r.output);
        EXPECT_NE(std::string::npos, out.find(c.message)) << c.what;
        // The menu puts the key in brackets, as in "[S]tatistics", so the search leaves out the N.
        EXPECT_EQ(std::string::npos, out.find("etwork Statistics")) << c.what;
        EXPECT_NE(std::string::npos, out.find("Returning to Test Board...")) << c.what;
    }
}

TEST_F(HostFilesTest, MissingHostFilesEndTheCallWithTheirMessage) {
    struct Case {
        const char* what;
        void (*change)(Board&);
        const char* message;
    } cases[] = {
        {"CONFIG.DAT", [](Board& b) { b.write_config_dat = false; }, "CONFIG.DAT not found!  Program Aborted!\r\n"},
        {"STATUS.DAT", [](Board& b) { b.write_status_dat = false; },
         "data/STATUS.DAT not found!  Program Aborted!\r\n"},
        {"USER.LST", [](Board& b) { b.write_user_lst = false; }, "data/USER.LST not found.\r\n"},
    };
    for (const Case& c : cases) {
        fresh_start();
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        c.change(b);
        DoorRun r = run(b);
        EXPECT_EQ(0, r.exit_code) << c.what;
        // The banner, the message, and nothing after it (no goodbye).
        EXPECT_EQ("\x0c" + std::string(33, ' ') + "Vaskirel v3.11\r\n" + c.message, r.output) << c.what;

        // A call whose time was up at the start: the message is dropped
        // with the rest of the output, the program still ends there.
        fresh_start();
        // The board still lacks its file from the run above. With the time below zero, "Time
        // Expired." takes the place of banner and message.
        set_drop(b, DROP_SECONDS_LEFT, "-100");
        r = run(b);
        EXPECT_EQ(0, r.exit_code) << c.what;
        EXPECT_EQ("\x0c\r\nTime Expired.\r\n", r.output) << c.what;
        EXPECT_FALSE(file_exists(path("gfiles/sysop.log"))) << c.what << ": no goodbye";
    }
}

// --- config.json

std::string json_config(const std::string& members) {
    // members goes in as raw JSON text without escaping, which lets the cases below pass wrong
    // types and broken strings; quotes are up to the test.
    return "{\"version\": 1, \"config\": {" + members + "}}";
}

TEST_F(HostFilesTest, ConfigJsonStandsInForConfigDat) {
    Board b = default_board();
    // The board keeps its CONFIG.DAT, so values such as 250 users against 500 there show which
    // file was used. "other" is a member the door does not know, and its nested contents must not
    // disturb the rest.
    b.config_json = json_config(
        "\"datadir\": \"data\", \"systemname\": \"Json Board\", \"sysopname\": \"Json Sysop\","
        "\"maxusers\": 250, \"sysoplowtime\": 60, \"sysophightime\": 1320, \"wwiv_reg_number\": 12345,"
        "\"other\": [1, {\"deep\": null}]");
    load(b);
    const HostConfig& c = host_config;
    EXPECT_STREQ("data/", c.data_dir);
    EXPECT_STREQ("Json Board", c.system_name);
    EXPECT_STREQ("Json Sysop", c.sysop_name);
    EXPECT_EQ(250, c.max_users);
    EXPECT_EQ(60, c.chat_start);
    EXPECT_EQ(1320, c.chat_end);
    EXPECT_EQ(12345u, c.registration_number);
    // What config.json does not carry stays 0, whatever CONFIG.DAT says.
    EXPECT_EQ(0, c.node_number);
    EXPECT_EQ(0, c.event_time);
    EXPECT_EQ(0, c.net_only_end);
}

TEST_F(HostFilesTest, ConfigJsonDataDirectoryIsKeptWhole) {
    // Lengths past the 80 characters CONFIG.DAT can hold. The last is the longest that fits:
    // PATH_BYTES - 2 characters, the separator and the terminator fill PATH_BYTES exactly.
    for (const std::string& dir : {std::string(81, 'd'), "/" + std::string(300, 'r') + "/data",
                                   std::string(PATH_BYTES - 2, 'x')}) {
        harness_reset();
        const std::string json = json_config("\"datadir\": \"" + dir + "\"");
        // The text goes straight to the parser, so none of these directories has to exist.
        ASSERT_EQ(0, parse_host_config_json(json.data(), json.size())) << dir.size();
        EXPECT_EQ(dir + "/", host_config.data_dir) << dir.size();
    }
}

TEST_F(HostFilesTest, ConfigJsonTheDoorCannotUseWholeEndsTheCall) {
    // Valid JSON: the thousand nested arrays belong to a member the door does not use.
    std::string deep = json_config("\"datadir\": \"data\", \"x\": " + std::string(1000, '[') + std::string(1000, ']'));
    const std::string cases[] = {
        "",
        "   ",
        "{\"version\": 1, \"config\": {\"datadir\": \"da",  // truncated
        "[1, 2, 3]",
        "\"just a string\"",
        "{\"version\": 1}",
        "{\"config\": []}",
        json_config("\"systemname\": \"No Data Dir\""),
        json_config("\"datadir\": 5"),
        json_config("\"datadir\": \"\""),
        json_config("\"datadir\": \"data\", \"systemname\": 42"),
        json_config("\"datadir\": \"data\", \"maxusers\": \"500\""),
        json_config("\"datadir\": \"data\", \"maxusers\": -1"),
        json_config("\"datadir\": \"data\", \"maxusers\": 70000"),
        json_config("\"datadir\": \"data\", \"maxusers\": 2.5"),
        json_config("\"datadir\": \"data\", \"sysophightime\": 5000"),
        json_config("\"datadir\": \"" + std::string(PATH_BYTES - 1, 'd') + "\""),  // no room for its separator
        json_config("\"datadir\": \"data\", \"systemname\": \"a\\u0000b\""),
        json_config("\"datadir\": \"data\", \"systemname\": \"\xff\xfe\""),  // not UTF-8
        std::string(1000, '[') + std::string(1000, ']'),
        deep + "x",
    };
    for (const std::string& text : cases) {
        fresh_start();
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        b.config_json = text;
        DoorRun r = run(b);
        // Some cases run to thousands of characters; the first 60 are enough to tell them apart in
        // a failure.
        std::string shown = text.substr(0, 60);
        EXPECT_EQ(0, r.exit_code) << shown;
        EXPECT_NE(std::string::npos, r.output.find("config.json not found!  Program Aborted!\r\n")) << shown;
        EXPECT_EQ(std::string::npos, r.output.find("Returning to")) << shown;
    }
    // Deep nesting where the door does not look is still a configuration.
    harness_reset();
    // The same text with an "x" after it was refused above, so there it was the trailing character
    // that counted and not the depth.
    EXPECT_EQ(0, parse_host_config_json(deep.data(), deep.size()));
}

// WWIV 5 takes longer names than the door has room for: they are cut to
// fit, at a whole UTF-8 character, and every call goes on.
TEST_F(HostFilesTest, LongNamesInConfigJsonAreCutAndCallsGoOn) {
    const std::string name63 = "The Lantern Hollow Bulletin Board System of Greater Springfield";
    ASSERT_EQ(63u, name63.size());
    // 49 letters, a two-byte character and a "z" make 52 bytes. A cut at 50 would keep half of the
    // accented letter, so the name ends after 49.
    const std::string accented = std::string(49, 'a') + "\xc3\xa9" + "z";  // the e-acute would straddle the cut
    const struct {
        std::string system, sysop;
        std::string shown_system, shown_sysop;
    } cases[] = {
        {name63, "Sam Sysop", name63.substr(0, 50), "Sam Sysop"},
        {"Short", std::string(70000, 'n'), "Short", std::string(50, 'n')},
        {accented, accented, std::string(49, 'a'), std::string(49, 'a')},
    };
    for (const auto& c : cases) {
        fresh_start();
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        b.config_json = json_config("\"datadir\": \"data\", \"systemname\": \"" + c.system + "\", \"sysopname\": \"" +
                                    c.sysop + "\"");
        // N declines the extended screens, and the call goes to its goodbye without another key.
        harness_keys("N");
        DoorRun r = run(b);
        EXPECT_EQ(0, r.exit_code);
        // The "!" follows the name directly, so the match also proves where the name was cut.
        EXPECT_NE(std::string::npos, r.output.find("Welcome to " + c.shown_system + "!")) << r.output.substr(0, 400);
        EXPECT_NE(std::string::npos, r.output.find("Returning to")) << "the call went on";
        EXPECT_STREQ(c.shown_system.c_str(), host_config.system_name);
        EXPECT_STREQ(c.shown_sysop.c_str(), host_config.sysop_name);
    }
}


}  // namespace
