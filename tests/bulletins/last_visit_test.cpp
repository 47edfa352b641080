// The last-visit record: whose visit KESPLAST.DAT holds, what a missing,
// damaged or unwritable file gives, and what a save stores.
#include <sys/stat.h>

#include "bulletin_test.h"

namespace {

class LastVisitTest : public BulletinTest {
protected:
    void SetUp() override {
        BulletinTest::SetUp();
        last_visit = LastVisitRecord{};  // as before the logon block
    }
    static std::string record(uint16_t user, uint32_t t) {
        std::string r(6, '\0');
        r[0] = static_cast<char>(user), r[1] = static_cast<char>(user >> 8);
        for (int i = 0; i < 4; ++i) r[2 + i] = static_cast<char>(t >> (8 * i));
        return r;
    }
};

const uint32_t kHostLastOn = static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0));
const uint32_t kStored = static_cast<uint32_t>(board_epoch(2026, 12, 22, 9, 30, 0));

TEST_F(LastVisitTest, EveryKindOfFile) {
    struct Case {
        const char* name;
        std::string before;    // file bytes; "dir" makes a directory
        bool missing;
        int faults_after;      // -1: none
        uint32_t visit;        // last_visit.visit_time after the load
        std::string file_after_load;
        const char* load_says;
        int saved;
        const char* save_says;
    };
    const std::string dir = "dir";
    const Case cases[] = {
        {"first run", "", true, -1, kHostLastOn, record(2, kHostLastOn), "", 1, ""},
        {"same caller", record(2, kStored), false, -1, kStored, record(2, kStored), "", 1, ""},
        {"other caller", record(3, kStored), false, -1, kHostLastOn, record(3, kStored), "", 1, ""},
        {"empty", "", false, -1, kHostLastOn, "", "", 1, ""},
        // Three bytes: this caller's number and the time's low byte only.
        {"short", record(2, 0x10).substr(0, 3), false, -1, 0x10, record(2, 0x10).substr(0, 3), "", 1, ""},
        {"longer", record(2, kStored) + "junk", false, -1, kStored, record(2, kStored) + "junk", "", 1, ""},
        {"not creatable", "", true, 0, kHostLastOn, "", "Couldn't create KESPLAST.DAT!\r\n", 0,
         "Couldn't write to KESPLAST.DAT!\r\n"},
        {"a directory", dir, false, -1, kHostLastOn, "", "Couldn't create KESPLAST.DAT!\r\n", 0,
         "Couldn't write to KESPLAST.DAT!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_call();
        last_visit = LastVisitRecord{};
        const bool is_dir = c.before == dir;
        if (is_dir) {
            ASSERT_EQ(0, mkdir("KESPLAST.DAT", 0755));
        } else if (!c.missing) {
            write_file("KESPLAST.DAT", c.before);
        }
        harness_take_output();
        harness_fail_files_after(c.faults_after);
        load_last_visit();
        EXPECT_EQ(c.load_says, harness_take_output());
        EXPECT_EQ(2, last_visit.user_number);
        EXPECT_EQ(c.visit, last_visit.visit_time);
        if (!is_dir && c.faults_after < 0) {
            EXPECT_EQ(c.file_after_load, read_file("KESPLAST.DAT"));
        }

        EXPECT_EQ(c.saved, save_last_visit());
        harness_fail_files_after(-1);
        EXPECT_EQ(c.save_says, harness_take_output());
        if (c.saved) {
            const uint32_t now = static_cast<uint32_t>(harness_now());
            EXPECT_EQ(now, last_visit.visit_time);
            std::string expect = record(2, now);
            if (c.before.size() > 6) expect += c.before.substr(6);
            EXPECT_EQ(expect, read_file("KESPLAST.DAT"));
        } else {
            EXPECT_EQ(c.visit, last_visit.visit_time) << "a failed save keeps the visit as loaded";
        }
    }
}

TEST_F(LastVisitTest, MessagesShowEvenAfterTheCallEnded) {
    call_ended = true;
    harness_fail_files_after(0);
    load_last_visit();
    EXPECT_EQ(0, save_last_visit());
    harness_fail_files_after(-1);
    EXPECT_EQ("Couldn't create KESPLAST.DAT!\r\nCouldn't write to KESPLAST.DAT!\r\n", harness_take_output());
}

TEST_F(LastVisitTest, AWriteThatFailsKeepsTheLoadedVisit) {
    write_file("KESPLAST.DAT", record(2, kStored));
    load_last_visit();
    harness_fail_files_after(1);  // the open works, the write does not
    EXPECT_EQ(0, save_last_visit());
    harness_fail_files_after(-1);
    EXPECT_EQ("Couldn't write to KESPLAST.DAT!\r\n", harness_take_output());
    EXPECT_EQ(kStored, last_visit.visit_time);
}

}  // namespace
