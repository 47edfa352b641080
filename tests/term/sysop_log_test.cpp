// Entries in the host's sysop log: bytes on disk, and who is not logged.
#include "term/sysop_log.h"
#include "term_test.h"

namespace {

class SysopLogTest : public TermTest {
protected:
    std::string path;
    // Only the directory is made, not the log itself, so the file's existence later tells whether
    // an entry was written.
    void SetUp() override {
        TermTest::SetUp();
        path = make_temp_dir() + "/SYSOP.LOG";
        std::snprintf(call_info.sysop_log_path, sizeof call_info.sysop_log_path, "%s", path.c_str());
    }
};

// The line end goes before the text, which closes a host line that was left open. An empty entry
// therefore adds just CR LF, and colour codes reach the disk unchanged.
TEST_F(SysopLogTest, EntriesStartWithALineEnd) {
    write_file(path, "host line");
    sysop_log("   \x03" "1KESP\x03" "2: \x03" "5viewed Today's Statistics");
    call_ended = true;  // the goodbye entry is written after the call ends too
    sysop_log("");
    EXPECT_EQ("host line\r\n   \x03" "1KESP\x03" "2: \x03" "5viewed Today's Statistics\r\n", read_file(path));
    EXPECT_EQ("", harness_output());
}

TEST_F(SysopLogTest, OnlyTheLocalSysopIsSkipped) {
    struct Case {
        int is_sysop, remote;
        bool logged;
    } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}, {0, 1, true}};
    for (const auto& c : cases) {
        // A new directory for each row keeps a log written by an earlier row from counting as this
        // one's.
        SetUp();
        call_info.is_sysop = static_cast<int16_t>(c.is_sysop);
        call_info.remote = static_cast<int16_t>(c.remote);
        sysop_log("x");
        EXPECT_EQ(c.logged, file_exists(path)) << c.is_sysop << "/" << c.remote;
    }
}

TEST_F(SysopLogTest, UnwritableLogIsPassedOverSilently) {
    // The parent directories do not exist, so the log cannot be opened for writing.
    std::string bad = path + ".d/none/SYSOP.LOG";
    std::snprintf(call_info.sysop_log_path, sizeof call_info.sysop_log_path, "%s", bad.c_str());
    sysop_log("x");
    EXPECT_FALSE(file_exists(bad));
    EXPECT_EQ("", harness_output());
}

}  // namespace
