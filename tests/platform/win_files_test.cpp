// The Windows file operations: names as a Windows board writes them, only
// files on a disk, the save that renames a new file over one still open,
// locks between two openings, text mode, and the clean-up of killed saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/harness.h"
#include "support/temp_dirs.h"

namespace {

class WinFiles : public ::testing::Test {
protected:
    void SetUp() override {
        mark_ = temp_dirs_made();
        dir_ = make_temp_dir();
    }
    void TearDown() override { remove_temp_dirs(mark_); }
    // dir_ is the system's own temporary folder: a drive letter and '\'.
    std::string at(const std::string& name) const { return dir_ + "\\" + name; }
    std::string read_all(int h) {
        std::string s;
        char buf[256];
        for (long n; (n = ops.file_read(h, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
        return s;
    }

    PlatformOps ops = native_platform();
    std::string dir_;
    size_t mark_ = 0;
};

TEST_F(WinFiles, NamesMatchWhateverTheCaseAndSeparator) {
    write_file(at("Data.Txt"), "bytes");
    for (const std::string& name : {at("DATA.TXT"), at("data.txt"), dir_ + "/Data.Txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ops.file_exists(name.c_str()));
        const int h = ops.file_open(name.c_str(), FILE_READ);
        ASSERT_GE(h, 0);
        EXPECT_EQ("bytes", read_all(h));
        ops.file_close(h);
    }
}

TEST_F(WinFiles, OnlyFilesOnADiskOpen) {
    ASSERT_TRUE(std::filesystem::create_directory(at("folder")));
    write_file(at("real.txt"), "x");
    const std::string refused[] = {at("folder"), "NUL", "con", at("COM1"), at("nul.txt"), "\\\\.\\pipe\\kesp-none"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(-1, ops.file_open(name.c_str(), FILE_READ));
        EXPECT_EQ(-1, ops.file_open(name.c_str(), FILE_CREATE));
    }
    const int h = ops.file_open(at("real.txt").c_str(), FILE_READ);
    EXPECT_GE(h, 0);
    ops.file_close(h);
}

// The save of the door's record files: the old file open and locked, a new
// one beside it renamed over it, then both closed.
TEST_F(WinFiles, ASaveReplacesAFileThatIsStillOpen) {
    const std::string name = at("KESPLAST.DAT");
    write_file(name, "old");
    const int old_h = ops.file_open(name.c_str(), FILE_UPDATE);
    ASSERT_GE(old_h, 0);
    ASSERT_EQ(0, ops.file_lock_exclusive(old_h, 0));
    char temp[512];
    const int new_h = ops.file_create_unique(name.c_str(), temp, sizeof temp);
    ASSERT_GE(new_h, 0);
    ASSERT_EQ(3, ops.file_write(new_h, "new", 3));
    ASSERT_EQ(0, ops.file_sync(new_h));
    ASSERT_EQ(0, ops.file_rename(temp, name.c_str())) << ops.file_error();
    ops.file_close(new_h);
    EXPECT_FALSE(ops.file_is_current(old_h, name.c_str()));
    ops.file_close(old_h);
    EXPECT_EQ("new", read_file(name));
    EXPECT_EQ(0, ops.file_remove_unique(name.c_str()));  // nothing left beside it
}

TEST_F(WinFiles, LocksWaitForEachOtherAcrossOpenings) {
    write_file(at("USER.LST"), "records");
    const int a = ops.file_open(at("USER.LST").c_str(), FILE_READ);
    const int b = ops.file_open(at("USER.LST").c_str(), FILE_UPDATE);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(0, ops.file_lock_shared(a, 0));
    EXPECT_EQ(0, ops.file_lock_shared(b, 0));
    ASSERT_EQ(0, ops.file_unlock(b));
    EXPECT_EQ(-1, ops.file_lock_exclusive(b, 50));  // a still reads
    ASSERT_EQ(0, ops.file_unlock(a));
    EXPECT_EQ(0, ops.file_lock_exclusive(b, 50));
    ops.file_close(a);
    ops.file_close(b);
}

TEST_F(WinFiles, TextModeTurnsLineEndsBothWays) {
    const std::string name = at("sysop.log");
    const int w = ops.file_open(name.c_str(), FILE_APPEND_TEXT);
    ASSERT_GE(w, 0);
    ASSERT_EQ(9, ops.file_write(w, "one\ntwo\r\n", 9));
    ops.file_close(w);
    EXPECT_EQ("one\r\ntwo\r\r\n", read_file(name));
    const int r = ops.file_open(name.c_str(), FILE_READ_TEXT);
    ASSERT_GE(r, 0);
    EXPECT_EQ("one\ntwo\r\n", read_all(r));
    ops.file_close(r);
}

TEST_F(WinFiles, OnlyTheFilesOfKilledSavesAreCleanedUp) {
    const std::string name = at("KESPBULL.DAT");
    char held[512], killed[512];
    const int h = ops.file_create_unique(name.c_str(), held, sizeof held);
    const int k = ops.file_create_unique(name.c_str(), killed, sizeof killed);
    ASSERT_GE(h, 0);
    ASSERT_GE(k, 0);
    ops.file_close(k);  // its save never renamed it
    write_file(at("KESPBULL.DAT.txt"), "not one of ours");
    EXPECT_EQ(1, ops.file_remove_unique(name.c_str()));
    EXPECT_TRUE(ops.file_exists(held));
    EXPECT_FALSE(ops.file_exists(killed));
    EXPECT_TRUE(ops.file_exists(at("KESPBULL.DAT.txt").c_str()));
    ops.file_close(h);
    EXPECT_EQ(1, ops.file_remove_unique(name.c_str()));
}

}  // namespace
