// The N entry in whole calls: when the menu offers it, how it follows the
// network left selected, and damaged network files of every kind.
#include <filesystem>
#include <string>
#include <vector>

#include "net_test.h"
#include "support/text_count.h"

namespace {

class NetCallTest : public NetTest {
protected:
    // The switch is on by default, so a test that is not about the switch need only describe its
    // networks.
    static Board menu_board(const std::vector<BoardNetwork>& nets, bool switch_on = true) {
        Board b = board_with(nets);
        set_switch(b, CFG_LINE_NETWORK, switch_on);
        return b;
    }
};

const char ROW[] = "[N]etwork Statistics";
// The date is part of the expected text, so searches for it succeed only while the fake clock
// stands at 22 December 2026.
const char TITLE_TEXT[] = "-[ Test Board Network Statistics for 12/22/26 ]-";

// Each refused row differs from the first one in a single value, so a failing row names the
// condition that was not honoured.
TEST_F(NetCallTest, TheMenuOffersNOnlyWithTheSwitchAndANode) {
    struct {
        const char* what;
        bool switch_on;
        uint16_t net_version;
        uint16_t node;
        bool offered;
    } cases[] = {
        {"switch on, node", true, 38, 4711, true},
        {"switch off", false, 38, 4711, false},
        {"node 0", true, 38, 0, false},
        {"no network software", true, 0, 4711, false},
    };
    for (const auto& c : cases) {
        fresh_start();
        Board b = menu_board({wwivnet("@1", std::vector<ContactRec>{{1, 0, 0, 0, 1}})}, c.switch_on);
        // Node and version are overwritten after the board is built and before the call, since the
        // helpers that build it take neither as an argument here.
        b.networks[0].node = c.node;
        put_u16(b.status, ST_NET_VERSION, c.net_version);
        // N is pressed even when the menu should not offer it, so the title check below shows that
        // the key is refused and not merely left off the menu.
        DoorRun r = call(b, "YNQ");
        EXPECT_EQ(0, r.exit_code) << c.what;
        std::string out = strip_ansi(r.output);
        EXPECT_EQ(c.offered, out.find(ROW) != std::string::npos) << c.what;
        EXPECT_EQ(c.offered, out.find(TITLE_TEXT) != std::string::npos) << c.what;
    }
}

TEST_F(NetCallTest, TheEntryFollowsTheNetworkLeftSelected) {
    // After the screen the last network, without a node, is selected: the
    // next menu drawn has no N.
    Board b = menu_board({wwivnet("@1", {}), BoardNetwork{"Other", "other/", 0, {}, {}, {}}});
    // The '?' has the menu drawn a second time after the statistics, hence two "[A]bout KESP" rows
    // but one N row.
    DoorRun r = call(b, "YN?Q");
    EXPECT_EQ(0, r.exit_code);
    std::string out = strip_ansi(r.output);
    EXPECT_EQ(1, count_of(out, TITLE_TEXT));
    EXPECT_EQ(2, count_of(out, "[A]bout KESP"));
    EXPECT_EQ(1, count_of(out, ROW));
    // With a single N row in the output, its place before the title ties it to the first menu.
    EXPECT_LT(out.find(ROW), out.find(TITLE_TEXT));
}

TEST_F(NetCallTest, NetworkDirectoriesWithoutSeparatorStillFindTheirFiles) {
    // "net/wwiv" has no slash at its end, unlike "other/" in the test above.
    Board b = menu_board({BoardNetwork{"WWIVnet", "net/wwiv", 4711, std::string("@7"),
                                       std::vector<ContactRec>{{7, 0, 0, 0, 99}}, std::string("dead")}});
    DoorRun r = call(b, "YNQ");
    std::string out = strip_ansi(r.output);
    EXPECT_NE(std::string::npos, out.find("*    7       99  ")) << out;
    // The 4 matches the length of the four bytes "dead" given as the file's contents.
    EXPECT_NE(std::string::npos, out.find("  DEAD        4\r\n")) << out;
}

// Failure messages print the enumerator's number, so "#3" is Huge and "#5" is Random; reordering
// changes what they mean.
enum class Damage { Missing, Empty, Partial, Huge, Directory, Random };

std::string damaged_bytes(Damage d, const std::string& file) {
    switch (d) {
        case Damage::Empty: return "";
        case Damage::Partial: return file == "NETWORKS.DAT" ? std::string(60, 'N') : std::string(20, '@');
        // For CALLOUT.NET this is 2,097,152 at signs, the densest input there is: every byte
        // starts a record of its own.
        case Damage::Huge: return file == "CALLOUT.NET" ? std::string(2u << 20, '@') : random_bytes(4u << 20, 3);
        case Damage::Random: return random_bytes(5000, 9);
        // Missing and Directory end up here only in principle, as the caller asks for no bytes in
        // those two cases.
        default: return "";
    }
}

TEST_F(NetCallTest, DamagedNetworkFilesNeverBreakTheScreen) {
    const char* files[] = {"CALLOUT.NET", "CONTACT.NET", "DEAD.NET", "NETWORKS.DAT"};
    const Damage damages[] = {Damage::Missing, Damage::Empty, Damage::Partial,
                              Damage::Huge, Damage::Directory, Damage::Random};
    for (const char* file : files) {
        for (Damage d : damages) {
            fresh_start();
            const std::string where = std::string(file) + " #" + std::to_string(static_cast<int>(d));
            Board b = menu_board({wwivnet("@1 @2", std::vector<ContactRec>{{1, 0, 0, 0, 5}, {2, 0, 0, 0, 6}},
                                          std::string("abc"))});
            std::string rel = std::string(file) == "NETWORKS.DAT" ? "data/NETWORKS.DAT" : "net/" + std::string(file);
            // The sound copy is withheld first, so that the damaged bytes added below are the only
            // contents meant for that path.
            if (std::string(file) == "NETWORKS.DAT") b.write_networks_dat = false;
            if (std::string(file) == "CALLOUT.NET") b.networks[0].callout.reset();
            if (std::string(file) == "CONTACT.NET") b.networks[0].contacts.reset();
            if (std::string(file) == "DEAD.NET") b.networks[0].dead.reset();
            if (d != Damage::Missing && d != Damage::Directory) b.files.push_back({rel, damaged_bytes(d, file)});
            ASSERT_EQ(0, write_board(b, dir_));
            if (d == Damage::Directory) {
                // This has to follow write_board, as create_directory makes no parent directories.
                // It returns true only for a new directory, so the assertion also confirms that
                // the name was still free.
                ASSERT_TRUE(std::filesystem::create_directory(path(rel))) << where;
            }
            harness_keys("YNQ");
            harness_hangup_when_done();
            DoorRun r = harness_run(dir_, {b.drop_name});
            EXPECT_EQ(0, r.exit_code) << where;
            std::string out = strip_ansi(r.output);
            // Without NETWORKS.DAT the default network (CONFIG.DAT's node 1,
            // the data directory) stands in and is shown instead.
            EXPECT_NE(std::string::npos, out.find(TITLE_TEXT)) << where;
            EXPECT_NE(std::string::npos, out.find("Returning to")) << where;
        }
    }
}

}  // namespace
