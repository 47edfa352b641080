// The last-visit record: whose visit KESPLAST.DAT and KESPVIST.DAT give,
// what missing, damaged, foreign or unwritable files give, what a save
// stores, and that neither file is ever written through a link or left
// torn by a save cut short.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <optional>

#include "bulletin_test.h"

namespace {

const uint32_t HOST_LAST_ON = static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0));
const uint32_t STORED = static_cast<uint32_t>(board_epoch(2026, 12, 22, 9, 30, 0));
const uint32_t EARLIER = static_cast<uint32_t>(board_epoch(2026, 12, 20, 8, 0, 0));

// KESPLAST.DAT's record.
std::string record(uint16_t user, uint32_t t) {
    std::string r(6, '\0');
    r[0] = static_cast<char>(user), r[1] = static_cast<char>(user >> 8);
    for (int i = 0; i < 4; ++i) r[2 + i] = static_cast<char>(t >> (8 * i));
    return r;
}

// KESPVIST.DAT's record of a user: the time, then a check word (FNV-1a)
// over the number, the time and the caller record's handle and first-on
// date as they stand now.
std::string visit(uint16_t user, uint32_t t) {
    uint32_t h = 2166136261u;
    auto mix = [&h](const std::string& bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    };
    std::string head = "KV" + record(user, t);
    mix(head);
    char text[64];
    mix(std::string(user_text(caller_record, USER_HANDLE, text)) + '\0');
    mix(std::string(user_text(caller_record, USER_FIRST_ON_DATE, text)) + '\0');
    std::string r = record(user, t).substr(2);
    for (int i = 0; i < 4; ++i) r += static_cast<char>(h >> (8 * i));
    return r;
}

// A KESPVIST.DAT holding these records at their users' places.
std::string visits(std::initializer_list<std::pair<uint16_t, uint32_t>> records) {
    std::string file;
    for (const auto& r : records) {
        const size_t at = r.first * 8u;
        if (file.size() < at + 8) file.resize(at + 8, '\0');
        file.replace(at, 8, visit(r.first, r.second));
    }
    return file;
}

std::string visit_of(const std::string& file, uint16_t user) {
    return file.size() >= user * 8u + 8 ? file.substr(user * 8u, 8) : std::string();
}

class LastVisitTest : public BulletinTest {
protected:
    void SetUp() override {
        BulletinTest::SetUp();
        last_visit = LastVisitRecord{};  // as before the logon block
    }
    void TearDown() override {
        BulletinTest::TearDown();
        std::filesystem::remove_all(dir_);
        for (const std::string& d : others_) std::filesystem::remove_all(d);
    }
    // A new call in a new directory, the last one's cleaned up later.
    void next_call() {
        others_.push_back(dir_);
        start_call();
        last_visit = LastVisitRecord{};
    }
    // Files in the board other than the two of the last visit.
    std::vector<std::string> litter() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n != "KESPLAST.DAT" && n != "KESPVIST.DAT") names.push_back(n);
        }
        return names;
    }
    std::vector<std::string> others_;
};

TEST_F(LastVisitTest, EveryKindOfKesplastDat) {
    struct Case {
        const char* name;
        std::string before;  // file bytes; "dir" makes a directory
        bool missing;
        int faults_after;  // -1: none
        uint32_t visit;    // last_visit.visit_time after the load
        std::string file_after_load;
        bool loaded;  // KESPLAST.DAT read or made
        LastVisitSave saved;
        bool advanced;  // last_visit moved to the present time
    };
    const std::string dir = "dir";
    const Case cases[] = {
        {"first run", "", true, -1, HOST_LAST_ON, record(2, HOST_LAST_ON), true, LAST_VISIT_SAVED, true},
        {"same caller", record(2, STORED), false, -1, STORED, record(2, STORED), true, LAST_VISIT_SAVED, true},
        {"other caller", record(3, STORED), false, -1, HOST_LAST_ON, record(3, STORED), true, LAST_VISIT_SAVED,
         true},
        {"empty", "", false, -1, HOST_LAST_ON, "", true, LAST_VISIT_SAVED, true},
        // Three bytes: this caller's number and the time's low byte only.
        {"short", record(2, 0x10).substr(0, 3), false, -1, 0x10, record(2, 0x10).substr(0, 3), true,
         LAST_VISIT_SAVED, true},
        {"longer", record(2, STORED) + "junk", false, -1, STORED, record(2, STORED) + "junk", true,
         LAST_VISIT_SAVED, true},
        {"not creatable", "", true, 0, HOST_LAST_ON, "", false, LAST_VISIT_NOT_WRITTEN, false},
        // Never replaced; the caller's own record still keeps the visit.
        {"a directory", dir, false, -1, HOST_LAST_ON, "", false, LAST_VISIT_NOT_WRITTEN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next_call();
        const bool is_dir = c.before == dir;
        if (is_dir) {
            ASSERT_EQ(0, mkdir("KESPLAST.DAT", 0755));
        } else if (!c.missing) {
            write_file("KESPLAST.DAT", c.before);
        }
        harness_fail_files_after(c.faults_after);
        const LoadResult loaded = load_last_visit();
        EXPECT_EQ(c.loaded, load_ok(loaded));
        if (!c.loaded) {
            EXPECT_EQ(LOAD_MISSING, loaded.status);
            EXPECT_STREQ("KESPLAST.DAT", loaded.path);
        }
        EXPECT_EQ(2, last_visit.user_number);
        EXPECT_EQ(c.visit, last_visit.visit_time);
        if (!is_dir && c.faults_after < 0) {
            EXPECT_EQ(c.file_after_load, read_file("KESPLAST.DAT"));
        }

        EXPECT_EQ(c.saved, save_last_visit());
        harness_fail_files_after(-1);
        EXPECT_EQ("", harness_take_output()) << "the layer above reports";
        const uint32_t now = static_cast<uint32_t>(harness_now());
        EXPECT_EQ(c.advanced ? now : c.visit, last_visit.visit_time);
        if (c.saved == LAST_VISIT_SAVED) {
            std::string expect = record(2, now);
            if (c.before.size() > 6) expect += c.before.substr(6);
            EXPECT_EQ(expect, read_file("KESPLAST.DAT"));
        }
        if (is_dir) {
            EXPECT_TRUE(std::filesystem::is_directory("KESPLAST.DAT"));
        }
        EXPECT_TRUE(litter().empty());
    }
}

// Whose visit counts when: the caller's own record first, KESPLAST.DAT
// when it holds the caller and is later, the host's last-on time for a
// caller the door has not seen or whose record is damaged; a caller
// without a whole record gets one at once.
TEST_F(LastVisitTest, EachCallersOwnVisit) {
    std::string other_users = visits({{1, STORED}, {3, EARLIER}});
    std::string damaged_check = visits({{1, STORED}, {2, STORED}, {3, EARLIER}});
    damaged_check[2 * 8 + 3] ^= 0x40;  // one bit of caller 2's time
    std::string wrong_user = other_users;
    wrong_user.resize(3 * 8);
    wrong_user.replace(2 * 8, 8, visit(7, STORED));
    std::string noise = random_bytes(100, 16);
    struct Case {
        const char* name;
        std::optional<std::string> visits;  // KESPVIST.DAT
        std::string last;                   // KESPLAST.DAT
        uint32_t visit;
        bool whole;  // the caller's record is whole, so it stays as it is
    };
    const Case cases[] = {
        {"never seen, another caller last", std::nullopt, record(3, STORED), HOST_LAST_ON, false},
        {"never seen, the caller last", std::nullopt, record(2, EARLIER), EARLIER, false},
        {"own record, another caller last", visits({{2, EARLIER}, {3, STORED}}), record(3, STORED), EARLIER, true},
        {"own record later than KESPLAST.DAT", visits({{2, STORED}}), record(2, EARLIER), STORED, true},
        {"KESPLAST.DAT later than the own record", visits({{2, EARLIER}}), record(2, STORED), STORED, true},
        {"others only", other_users, record(3, EARLIER), HOST_LAST_ON, false},
        {"damaged check word", damaged_check, record(3, EARLIER), HOST_LAST_ON, false},
        {"another user's number in the place", wrong_user, record(3, EARLIER), HOST_LAST_ON, false},
        {"cut inside the record", visits({{2, STORED}}).substr(0, 2 * 8 + 5), record(3, EARLIER), HOST_LAST_ON,
         false},
        {"a hole of zeros", std::string(5 * 8, '\0'), record(3, EARLIER), HOST_LAST_ON, false},
        {"foreign bytes", noise, record(3, EARLIER), HOST_LAST_ON, false},
        {"empty", std::string(), record(3, EARLIER), HOST_LAST_ON, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next_call();
        if (c.visits) write_file("KESPVIST.DAT", *c.visits);
        write_file("KESPLAST.DAT", c.last);
        EXPECT_TRUE(load_ok(load_last_visit()));
        EXPECT_EQ(2, last_visit.user_number);
        EXPECT_EQ(c.visit, last_visit.visit_time);
        EXPECT_EQ(c.last, read_file("KESPLAST.DAT")) << "a load writes KESPLAST.DAT only to create it";
        // A caller without a whole record now has one of the visit used;
        // every other byte stays as it was.
        std::string expect = c.visits ? *c.visits : std::string();
        if (!c.whole) {
            if (expect.size() < 3 * 8) expect.resize(3 * 8, '\0');
            expect.replace(2 * 8, 8, visit(2, c.visit));
        }
        EXPECT_EQ(expect, read_file("KESPVIST.DAT"));
    }
}

TEST_F(LastVisitTest, ASaveStoresTheVisitInBothFilesAndKeepsEverythingElse) {
    const std::string tail = "tools' bytes";
    write_file("KESPLAST.DAT", record(3, STORED) + tail);
    write_file("KESPVIST.DAT", visits({{1, STORED}, {2, EARLIER}, {5, EARLIER}}) + "more");
    ASSERT_TRUE(load_ok(load_last_visit()));
    EXPECT_EQ(EARLIER, last_visit.visit_time);
    harness_set_clock(2026, 12, 22, 15, 0, 0);
    ASSERT_EQ(LAST_VISIT_SAVED, save_last_visit());
    const uint32_t now = static_cast<uint32_t>(harness_now());
    EXPECT_EQ(now, last_visit.visit_time);
    EXPECT_EQ(record(2, now) + tail, read_file("KESPLAST.DAT"));
    EXPECT_EQ(visits({{1, STORED}, {2, now}, {5, EARLIER}}) + "more", read_file("KESPVIST.DAT"));

    // A high user number far beyond the file's end: zeros in between.
    next_call();
    call_info.user_number = 60000;
    ASSERT_TRUE(load_ok(load_last_visit()));
    ASSERT_EQ(LAST_VISIT_SAVED, save_last_visit());
    const std::string file = read_file("KESPVIST.DAT");
    ASSERT_EQ(60001u * 8, file.size());
    EXPECT_EQ(std::string(60000u * 8, '\0'), file.substr(0, 60000u * 8));
    EXPECT_EQ(visit(60000, static_cast<uint32_t>(harness_now())), visit_of(file, 60000));
}

// Links planted at either name, to a file outside the board or to none:
// nothing outside the board changes and no link target is made.
TEST_F(LastVisitTest, NeverWrittenThroughALink) {
    const std::string outside_dir = make_temp_dir();
    others_.push_back(outside_dir);
    const std::string outside = outside_dir + "/precious";
    const std::string precious = record(2, STORED) + "the sysop's own file";
    for (const char* name : {"KESPLAST.DAT", "KESPVIST.DAT"}) {
        for (bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(name) + (dangling ? " dangling" : " to a file outside"));
            next_call();
            std::filesystem::remove(outside);
            if (!dangling) write_file(outside, precious);
            ASSERT_EQ(0, symlink(outside.c_str(), name));
            load_last_visit();
            save_last_visit();
            if (dangling) {
                EXPECT_FALSE(std::filesystem::exists(outside)) << "the link's target was made";
            } else {
                EXPECT_EQ(precious, read_file(outside));
            }
            EXPECT_FALSE(std::filesystem::is_symlink(name)) << "the save replaces the link";
            EXPECT_TRUE(litter().empty());
        }
    }
}

// A save cut short by a failing disk at any step leaves each file whole:
// the old one or the new one, never a mixture.
TEST_F(LastVisitTest, ASaveCutShortAnywhereLeavesWholeFiles) {
    const std::string old_last = record(3, STORED) + "tail";
    const std::string old_visits = visits({{2, EARLIER}, {3, STORED}});
    bool saw_each[3] = {};
    for (int n = 0; n < 60; ++n) {
        SCOPED_TRACE(n);
        next_call();
        write_file("KESPLAST.DAT", old_last);
        write_file("KESPVIST.DAT", old_visits);
        ASSERT_TRUE(load_ok(load_last_visit()));
        harness_fail_files_after(n);
        const LastVisitSave s = save_last_visit();
        harness_fail_files_after(-1);
        const uint32_t now = static_cast<uint32_t>(harness_now());
        const std::string last = read_file("KESPLAST.DAT"), vis = read_file("KESPVIST.DAT");
        const bool last_new = last == record(2, now) + "tail", vis_new = vis == visits({{2, now}, {3, STORED}});
        EXPECT_TRUE(last_new || last == old_last) << testing::PrintToString(last);
        EXPECT_TRUE(vis_new || vis == old_visits) << testing::PrintToString(vis);
        EXPECT_EQ(s != LAST_VISIT_NOT_WRITTEN, last_new);
        if (s != LAST_VISIT_NOT_WRITTEN) {
            EXPECT_EQ(s == LAST_VISIT_SAVED, vis_new);
        }
        EXPECT_EQ(last_new || vis_new ? now : EARLIER, last_visit.visit_time);
        saw_each[s == LAST_VISIT_SAVED ? 0 : s == LAST_VISIT_NOT_WRITTEN ? 1 : 2] = true;
    }
    EXPECT_TRUE(saw_each[0] && saw_each[1] && saw_each[2]);
}

// Nodes saving at once, each for its own caller, as separate processes:
// no node's save is lost to another's, and KESPLAST.DAT is always whole.
// Each node checks at every load that its own last save is still there.
[[noreturn]] void saving_node(uint16_t user, std::chrono::steady_clock::time_point until) {
    int bad = 0;
    for (uint32_t round = 0; std::chrono::steady_clock::now() < until; ++round) {
        harness_reset();
        fake.epoch = STORED + round;
        call_info.user_number = user;
        for (int i = 0; i < 4; ++i) caller_record.raw[USER_LAST_ON_TIME + i] = static_cast<unsigned char>(HOST_LAST_ON >> (8 * i));
        if (!load_ok(load_last_visit())) ++bad;
        if (last_visit.visit_time != (round == 0 ? EARLIER : STORED + round - 1)) ++bad;
        if (save_last_visit() != LAST_VISIT_SAVED) ++bad;
    }
    _exit(bad > 100 ? 100 : bad);
}

TEST_F(LastVisitTest, NodesSavingAtOnceLoseNoVisit) {
    write_file("KESPLAST.DAT", record(2, EARLIER));
    write_file("KESPVIST.DAT", visits({{2, EARLIER}, {3, EARLIER}, {4, EARLIER}}));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::vector<pid_t> nodes;
    for (uint16_t user = 2; user <= 4; ++user) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) saving_node(user, until);
        nodes.push_back(pid);
    }
    int looks = 0, torn = 0;
    while (std::chrono::steady_clock::now() < until) {
        ++looks;
        const std::string last = read_file("KESPLAST.DAT");
        if (last.size() != 6 || last[0] < 2 || last[0] > 4 || last[1] != 0) ++torn;
        if (read_file("KESPVIST.DAT").size() != 5 * 8) ++torn;
    }
    for (pid_t pid : nodes) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "loads that missed the node's own last save, or failed saves";
    }
    EXPECT_EQ(0, torn) << "of " << looks;
    EXPECT_TRUE(litter().empty());
}

}  // namespace
