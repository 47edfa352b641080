// Several nodes on one KESPBULL.DAT, as separate processes: two sysops
// saving in a loop while callers log on, and saves killed at random
// moments.  The list on disk is always one whole list that was saved.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "bulletin_test.h"

namespace {

// The list node n saves in round k: slot 1 names both, the rest is fixed.
std::vector<BulletinRec> list_of(int node, int round) {
    std::vector<BulletinRec> v;
    v.push_back(slot("Node " + std::to_string(node) + " round " + std::to_string(round)));
    for (int i = 0; i < 30; ++i) v.push_back(slot("Bulletin " + std::to_string(i)));
    return v;
}

// Whether bytes are one of the lists of list_of.
bool a_saved_list(const std::string& bytes) {
    if (bytes.size() != static_cast<size_t>(MAX_BULLETINS * BULLETIN_ENTRY_SIZE)) return false;
    int node = 0, round = -1;
    if (std::sscanf(bytes.c_str(), "Node %d round %d", &node, &round) != 2) return false;
    auto want = encode_bulletins(list_of(node, round));
    return bytes == std::string(want.begin(), want.end());
}

using Clock = std::chrono::steady_clock;

// Sysop n's node: edits and saves until the time is up.  Its exit code
// counts the saves that did not say they were saved.
[[noreturn]] void saving_node(int node, Clock::time_point until) {
    int bad = 0;
    for (int round = 0; Clock::now() < until; ++round) {
        harness_reset();
        auto image = encode_bulletins(list_of(node, round));
        for (int s = 0; s < MAX_BULLETINS; ++s)
            decode_bulletin(image.data() + s * BULLETIN_ENTRY_SIZE, &bulletin_table[s]);
        bulletins_loaded = true;
        save_bulletin_list();
        const std::string out = harness_take_output();
        if (out.find("Bulletin data saved.") == std::string::npos || out.find("Couldn't") != std::string::npos) ++bad;
    }
    _exit(bad > 100 ? 100 : bad);
}

// A node where callers log on: every load must give a saved list whole.
[[noreturn]] void logon_node(Clock::time_point until) {
    int bad = 0;
    while (Clock::now() < until) {
        harness_reset();
        if (load_bulletin_list() != 0 || !bulletins_loaded || !harness_output().empty()) ++bad;
        unsigned char image[MAX_BULLETINS * BULLETIN_ENTRY_SIZE];
        for (int s = 0; s < MAX_BULLETINS; ++s) encode_bulletin(bulletin_table[s], image + s * BULLETIN_ENTRY_SIZE);
        if (!a_saved_list(std::string(reinterpret_cast<char*>(image), sizeof image))) ++bad;
    }
    _exit(bad > 100 ? 100 : bad);
}

int exit_code_of(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TwoNodesTest : public BulletinTest {
protected:
    // The list and whatever stands beside it under its name, sorted.
    static std::vector<std::string> list_files() {
        std::vector<std::string> names;
        if (DIR* d = opendir(".")) {
            while (const dirent* e = readdir(d))
                if (std::strncmp(e->d_name, "KESPBULL.DAT", 12) == 0) names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TwoNodesTest, SavesAndLogonsAtOnceNeverDamageTheList) {
    write_list(list_of(0, 0));
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(1500);
    std::vector<pid_t> nodes;
    for (int n = 1; n <= 2; ++n) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) saving_node(n, until);
        nodes.push_back(pid);
    }
    const pid_t logons = fork();
    ASSERT_GE(logons, 0);
    if (logons == 0) logon_node(until);

    // Meanwhile the list on disk is always whole and one that was saved.
    int looks = 0, bad_looks = 0;
    while (Clock::now() < until) {
        ++looks;
        if (!a_saved_list(read_file("KESPBULL.DAT"))) ++bad_looks;
    }
    EXPECT_EQ(0, exit_code_of(nodes[0])) << "saves on node 1 that failed";
    EXPECT_EQ(0, exit_code_of(nodes[1])) << "saves on node 2 that failed";
    EXPECT_EQ(0, exit_code_of(logons)) << "logons that loaded a damaged or empty list";
    EXPECT_EQ(0, bad_looks) << "of " << looks;
}

TEST_F(TwoNodesTest, ASaveKilledAtAnyMomentLeavesAWholeList) {
    write_list(list_of(0, 0));
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> micros(0, 20000);
    for (int round = 0; round < 25; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) saving_node(1, Clock::now() + std::chrono::seconds(5));
        usleep(static_cast<useconds_t>(micros(gen)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string bytes = read_file("KESPBULL.DAT");
        ASSERT_TRUE(a_saved_list(bytes)) << "round " << round << ": " << bytes.size() << " bytes";
    }
    // What the killed saves left beside the list (one for certain), the
    // next save clears.
    write_file("KESPBULL.DAT.KILLED", "half a list");
    harness_reset();
    put_table(list_of(2, 0));
    save_bulletin_list();
    EXPECT_NE(std::string::npos, harness_take_output().find("Bulletin data saved."));
    EXPECT_EQ(std::vector<std::string>{"KESPBULL.DAT"}, list_files());
}

TEST_F(TwoNodesTest, LinksPlantedAtTheWorkingFilesNamesChangeNothingOutside) {
    write_list(list_of(0, 0));
    const std::string outside = make_temp_dir();
    write_file(outside + "/target", "not the door's");
    for (const char* name : {"KESPBULL.DAT.AAAAAA", "KESPBULL.DAT.ZZZZZZ", "KESPBULL.DAT.123456"})
        ASSERT_EQ(0, symlink((outside + "/target").c_str(), name));
    ASSERT_EQ(0, symlink((outside + "/nothing").c_str(), "KESPBULL.DAT.DANGLE"));
    put_table(list_of(1, 1));
    save_bulletin_list();
    EXPECT_NE(std::string::npos, harness_take_output().find("Bulletin data saved."));
    EXPECT_TRUE(a_saved_list(read_file("KESPBULL.DAT")));
    EXPECT_EQ("not the door's", read_file(outside + "/target"));
    EXPECT_FALSE(file_exists(outside + "/nothing"));
    EXPECT_EQ(std::vector<std::string>{"KESPBULL.DAT"}, list_files());
}

}  // namespace
