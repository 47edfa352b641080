// Damaged input files of every kind: each gives its message or its
// default and the call ends normally, never a crash or a hang.
#include <cstdio>
#include <string>

#include "control_test.h"
#include "support/fake_platform.h"

namespace {

enum class Damage { Missing, Empty, Short, Oversized, Random };

const char* damage_name(Damage d) {
    switch (d) {
        case Damage::Missing: return "missing";
        case Damage::Empty: return "empty";
        case Damage::Short: return "short";
        case Damage::Oversized: return "oversized";
        case Damage::Random: return "random";
    }
    return "?";
}

// A file of the board, as the board builder would write it.
struct Target {
    const char* file;  // relative to the board
    const char* missing_message;  // nullptr: a missing file is no error
    int missing_exit;
    const char* damaged_message = nullptr;  // a damaged file ends the call with it
};

const Target targets[] = {
    {"CHAIN.TXT", "Can't open CHAIN.TXT\r\n", 1},
    {"KESP.CFG", nullptr, 0},
    {"CONFIG.DAT", "CONFIG.DAT not found!  Program Aborted!\r\n", 0},
    {"config.json", nullptr, 0, "config.json not found!  Program Aborted!\r\n"},
    {"data/STATUS.DAT", "data/STATUS.DAT not found!  Program Aborted!\r\n", 0},
    {"data/NETWORKS.DAT", nullptr, 0},
    {"data/USER.LST", "data/USER.LST not found.\r\n", 0},
};

class BadInputTest : public ControlTest {};

TEST_F(BadInputTest, EveryDamagedFileEndsTheCallCleanly) {
    unsigned seed = 1;
    for (const Target& t : targets) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Short, Damage::Oversized, Damage::Random}) {
            fresh_start();
            harness_hangup_when_done();
            Board b = default_board();
            set_drop(b, DROP_ANSI, "0");
            put_u16(b.status, ST_NET_VERSION, 38);  // so NETWORKS.DAT is read
            b.networks.push_back({"WWIVnet", "net/", 4711, {}, {}, {}});
            if (std::string(t.file) == "config.json") b.config_json = config_json_text(b);
            ASSERT_EQ(0, write_board(b, dir_));

            std::string file = dir_ + "/" + t.file;
            std::string good = read_file(file);
            switch (d) {
                case Damage::Missing: ASSERT_EQ(0, std::remove(file.c_str())); break;
                case Damage::Empty: write_file(file, ""); break;
                case Damage::Short: write_file(file, good.substr(0, 7)); break;
                case Damage::Oversized: write_file(file, good + random_bytes(100000, seed++)); break;
                case Damage::Random: write_file(file, random_bytes(good.size() + 13, seed++)); break;
            }
            std::string label = std::string(t.file) + " " + damage_name(d);
            DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
            if (d == Damage::Missing && t.missing_message) {
                EXPECT_EQ(t.missing_exit, r.exit_code) << label;
                EXPECT_NE(std::string::npos, r.output.find(t.missing_message)) << label;
            } else if (d != Damage::Missing && t.damaged_message) {
                EXPECT_EQ(0, r.exit_code) << label;
                EXPECT_NE(std::string::npos, r.output.find(t.damaged_message)) << label;
            } else if (std::string(t.file) == "CHAIN.TXT") {
                // A damaged drop file may name a data directory that does not
                // exist: STATUS.DAT is then missing, which also ends with 0.
                EXPECT_EQ(0, r.exit_code) << label;
            } else {
                EXPECT_EQ(0, r.exit_code) << label;
                // The goodbye ran: its empty entry ends the sysop log.
                std::string log = read_file(dir_ + "/gfiles/sysop.log");
                EXPECT_TRUE(log.size() >= 2 && log.substr(log.size() - 2) == "\r\n") << label;
            }
        }
    }
}

TEST_F(BadInputTest, RandomKeysNeverCrashOrHang) {
    // Every screen on, a sysop caller, a network and bulletins: random bytes
    // (sysop key prefixes and control keys among them) then the hang-up.
    LocalTime today{2026, 12, 22, 14, 0, 0, 2, 355};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        fresh_start();
        Board b = demo_board(today);
        set_drop(b, DROP_IS_SYSOP, seed % 2 ? "1" : "0");
        set_drop(b, DROP_ANSI, seed % 3 ? "1" : "0");
        std::string keys = random_bytes(3000, seed);
        for (char& k : keys)
            if (k == 'q' || k == 'Q') k = '?';  // so the menu runs until the bytes are used up
        harness_keys("Y" + keys);
        harness_hangup_when_done();
        DoorRun r = run(b);
        EXPECT_EQ(0, r.exit_code) << seed;
        EXPECT_TRUE(fake.keys.empty()) << seed << ": every key was read";
        if (seed % 2) continue;  // a sysop's local call leaves no log lines
        std::string log = read_file(dir_ + "/" + drop_line(b, DROP_GFILES_DIR) + drop_line(b, DROP_SYSOP_LOG));
        EXPECT_TRUE(log.size() >= 2 && log.substr(log.size() - 2) == "\r\n") << seed;
    }
}

}  // namespace
