// Damaged input files of every kind: each gives its message or its
// default and the call ends normally, never a crash or a hang.
#include <cstdio>
#include <random>
#include <string>

#include "control_test.h"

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

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// A file of the board, as the board builder would write it.
struct Target {
    const char* file;  // relative to the board
    const char* missing_message;  // nullptr: a missing file is no error
    int missing_exit;
};

const Target targets[] = {
    {"CHAIN.TXT", "Can't open CHAIN.TXT\r\n", 1},
    {"KESP.CFG", nullptr, 0},
    {"CONFIG.DAT", "CONFIG.DAT not found!  Program Aborted!\r\n", 0},
    {"data/STATUS.DAT", "data/STATUS.DAT not found!  Program Aborted!\r\n", 0},
    {"data/NETWORKS.DAT", nullptr, 0},
};

class BadInputTest : public ControlTest {};

TEST_F(BadInputTest, EveryDamagedFileEndsTheCallCleanly) {
    unsigned seed = 1;
    for (const Target& t : targets) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Short, Damage::Oversized, Damage::Random}) {
            harness_reset();
            harness_hangup_when_done();
            dir_ = make_temp_dir();
            Board b = default_board();
            set_drop(b, DROP_ANSI, "0");
            put_u16(b.status, ST_NET_VERSION, 38);  // so NETWORKS.DAT is read
            b.networks.push_back({"WWIVnet", "net/", 4711, {}, {}, {}});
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

}  // namespace
