// USER.LST, ZLOG.DAT and KESPGRT.TXT damaged in every way, in whole calls
// with the greeting file, Today's statistics and Past 30 days on: each
// gives its message or its result, never a crash or a hang.
#include <cstdio>
#include <string>

#include "stats_test.h"

namespace {

// Runs a whole call for each pairing of three data files with six kinds of damage, 18 in all. A
// good board is written first, then one file is read back and replaced or removed on disk, so the
// damage is the last thing done before the run. The same keys are typed each time and the output
// is searched for what must survive. A missing USER.LST or ZLOG.DAT has its own checks and skips
// the common ones; the other cases share checks on the greeting, the tabulation and the goodbye,
// then add those for their file.
enum class Damage { Missing, Empty, Short, Cut, Random, Extra };

const char* damage_name(Damage d) {
    // There is no default, so a compiler that checks switches over enums can point out a new kind
    // without a name; the return below serves values outside the list.
    switch (d) {
        case Damage::Missing: return "missing";
        case Damage::Empty: return "empty";
        case Damage::Short: return "shorter than a record";
        case Damage::Cut: return "cut mid-record";
        case Damage::Random: return "random bytes";
        case Damage::Extra: return "more records than the user count";
    }
    return "?";
}

// A record that fills every field the pass reads with something odd.
std::string loud_user() {
    UserRec u;
    u.set_bytes(0, std::string(200, 'Z'));
    for (uint16_t off = 496; off < 900; ++off) u.set_u8(off, 0xFF);
    // Set last, so neither fill above can overwrite them. With the inactive flags clear and gender
    // M the record would count as a male user, so reading one too many shows up in the Male Users
    // line.
    u.set_u8(USER_INACTIVE_FLAGS, 0).set_u8(USER_GENDER, 'M');
    return std::string(u.raw.begin(), u.raw.end());
}

class StatsBadInputTest : public StatsTest {};

TEST_F(StatsBadInputTest, DamagedStatisticsFiles) {
    const char* files[] = {"data/USER.LST", "data/ZLOG.DAT", "KESPGRT.TXT"};
    unsigned seed = 7;
    for (const char* file : files) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Short, Damage::Cut, Damage::Random, Damage::Extra}) {
            fresh();
            harness_hangup_when_done();
            Board b = plain_board();
            set_switch(b, CFG_LINE_GREETING, true);
            set_switch(b, CFG_LINE_TODAY, true);
            set_switch(b, CFG_LINE_PAST_DAYS, true);
            b.greeting = std::vector<std::string>{"Hello there.", "Welcome back."};
            for (int i = 0; i < 3; ++i) b.zlog.push_back({mmddyy(2026, 12, 21 - i), 60, 4, 1, 1, 0, 0});
            ASSERT_EQ(0, write_board(b, dir_));

            const std::string full = path(file);
            const std::string good = read_file(full);
            // The greeting is text without records; 4 only gives the damage a small step, so Short
            // leaves 3 bytes and Cut takes off 2.
            const size_t record = std::string(file) == "data/USER.LST" ? 1024 : std::string(file) == "data/ZLOG.DAT" ? 21 : 4;
            switch (d) {
                case Damage::Missing: ASSERT_EQ(0, std::remove(full.c_str())); break;
                case Damage::Empty: write_file(full, ""); break;
                case Damage::Short: write_file(full, good.substr(0, record - 1)); break;
                case Damage::Cut: write_file(full, good.substr(0, good.size() - record / 2)); break;
                // The odd 3 bytes leave a partial record at the end: for ZLOG.DAT 63 + 105 + 3 =
                // 171 bytes, which is 8 records and 3 bytes over.
                case Damage::Random: write_file(full, random_bytes(good.size() + 5 * record + 3, seed++)); break;
                case Damage::Extra: {
                    std::string more = good;
                    for (int i = 0; i < 40; ++i) more += record == 1024 ? loud_user() : good.substr(0, record);
                    write_file(full, more);
                    break;
                }
            }
            const std::string label = std::string(file) + " " + damage_name(d);
            // Keys typed a second apart, so none is taken while the greeting's line shows.
            for (int i = 0; i < 4; ++i) harness_key_at(1000 * (i + 1), std::string(1, "YSPQ"[i]));
            DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
            const std::string& out = r.output;
            EXPECT_EQ(0, r.exit_code) << label;

            const bool users = std::string(file) == "data/USER.LST";
            const bool zlog = std::string(file) == "data/ZLOG.DAT";
            const bool goodbye = out.find("Returning to Test Board...") != std::string::npos;
            // Without a user list the program ends early, still with exit code 0, so the goodbye
            // that the common checks ask for never comes.
            if (d == Damage::Missing && users) {
                EXPECT_EQ(std::string::npos, out.find("Welcome to")) << label << ": ends before the greeting";
                EXPECT_NE(std::string::npos, out.find("data/USER.LST not found.\r\n")) << label;
                EXPECT_FALSE(goodbye) << label;
                continue;
            }
            if (d == Damage::Missing && zlog) {
                EXPECT_NE(std::string::npos, out.find("Total Users     : 3\r\n")) << label;
                EXPECT_NE(std::string::npos, out.find("data/ZLOG.DAT not found.\r\n")) << label;
                EXPECT_TRUE(goodbye) << label << ": P returns to the menu";
                continue;
            }
            EXPECT_TRUE(goodbye) << label << "\n" << out;
            EXPECT_NE(std::string::npos, out.find("Welcome to Test Board!")) << label;
            EXPECT_NE(std::string::npos, out.find("data tabulated\r\n")) << label;
            // Random bytes give no count to predict. Cut leaves record 0, users 1 and 2 and half
            // of user 3, hence 2; Extra adds 40 male records beyond a user count of 3, hence still
            // 3; Empty and Short hold no user.
            if (users && d != Damage::Random) {
                // Whole records only, and no more than the user count.
                const char* male = d == Damage::Cut ? "Male Users      : 2\r\n"
                                   : d == Damage::Extra ? "Male Users      : 3\r\n"
                                                        : "Male Users      : 0\r\n";
                EXPECT_NE(std::string::npos, out.find(male)) << label << "\n" << out;
            }
            if (zlog) {
                const bool heading = out.find("-[ Past 30 Days Activity") != std::string::npos;
                // One whole record is enough for the heading; Cut, Random and Extra have at least
                // that.
                EXPECT_EQ(d != Damage::Empty && d != Damage::Short, heading) << label;
                size_t lines = 0;
                // Counts day lines by the percent sign that ends their %Active figure. The search
                // starts at the heading, whose own sign is followed by a letter and so is not
                // counted; without a heading the loop never runs. Three spaces is the narrowest
                // gap, left when the next column holds five digits such as 65535.
                for (size_t at = out.find("%Active"); at != std::string::npos && (at = out.find("%   ", at + 1)) != std::string::npos;)
                    ++lines;
                EXPECT_LE(lines, 30u) << label;
                if (d == Damage::Cut) {
                    // 63 bytes less 10 leave 53: two records of 21 and 11 bytes of the third,
                    // which must not be shown.
                    EXPECT_EQ(2u, lines) << label;
                }
                if (d == Damage::Extra) {
                    // 3 + 40 = 43 records are there, so the list stops at its limit and not at the
                    // file's end.
                    EXPECT_EQ(30u, lines) << label;
                }
            }
            if (std::string(file) == "KESPGRT.TXT" && d == Damage::Missing) {
                // A missing greeting file does not stop the call: a built-in line stands in, and
                // the common checks above have already passed over the same output.
                EXPECT_NE(std::string::npos, out.find("An unseen force opens the portal")) << label;
            }
        }
    }
}

}  // namespace
