// The door's own files (KESPLAST.DAT, KESPVIST.DAT, KESPBULL.DAT) against
// someone who can write the BBS root: a link of any kind at their names is
// never read or written through, and nothing of its target reaches the
// board; a save keeps the mode the sysop gave a file; KESPLAST.DAT is
// written in place however large it is; and a record in KESPVIST.DAT
// belongs to the user it was made for, not to whoever gets the number next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "bulletin_test.h"

namespace {

const std::string SECRET = "TOP-SECRET sysop's private bytes " + std::string(600, 'S');

enum LinkKind { SYMLINK_ABSOLUTE, SYMLINK_UP, HARD_LINK, DANGLING, TO_DIRECTORY };
const char* const LINK_NAMES[] = {"symlink, absolute", "symlink through ../", "hard link", "dangling symlink",
                                  "symlink to a directory"};
const char* const OWN_FILES[] = {"KESPLAST.DAT", "KESPVIST.DAT", "KESPBULL.DAT"};

class OwnFilesTest : public BulletinTest {
protected:
    void SetUp() override {
        BulletinTest::SetUp();
        outside_ = make_temp_dir();
        secret_ = outside_ + "/secret";
    }

    // The default board, plain text, bulletins on, with news and a list.
    static Board board() {
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        set_switch(b, CFG_LINE_BULLETINS, true);
        b.news = "~12/20/26 Old news\r\nOld body.\r\n~12/22/26 Today's news\r\nNew body.\r\n";
        b.file_time = board_epoch(2026, 12, 22, 10, 0, 0);
        b.write_bulletin_list = true;
        b.bulletins.push_back(slot("Rules"));
        return b;
    }

    // A whole call through the logon block and out.
    DoorRun call() {
        harness_reset();
        keys_at_prompts(" Q\r" "Q\r" "N");
        harness_hangup_when_done();
        return harness_run(dir_, {"CHAIN.TXT"});
    }

    // The secret outside the board, 0600, and a link of kind at name.
    void plant(const char* name, LinkKind kind) {
        const std::string at = path(name);
        std::filesystem::remove(at);
        write_file(secret_, SECRET);
        ASSERT_EQ(0, chmod(secret_.c_str(), 0600));
        const std::string up = "../" + std::filesystem::path(outside_).filename().string() + "/secret";
        switch (kind) {
            case SYMLINK_ABSOLUTE: ASSERT_EQ(0, symlink(secret_.c_str(), at.c_str())); break;
            case SYMLINK_UP: ASSERT_EQ(0, symlink(up.c_str(), at.c_str())); break;
            case HARD_LINK: ASSERT_EQ(0, link(secret_.c_str(), at.c_str())); break;
            case DANGLING: ASSERT_EQ(0, symlink((outside_ + "/nothing").c_str(), at.c_str())); break;
            case TO_DIRECTORY: ASSERT_EQ(0, symlink(outside_.c_str(), at.c_str())); break;
        }
    }

    // Nothing of the secret anywhere in the board, the secret as it was,
    // nothing made outside, and name a regular file of the door's own.
    void expect_untouched(const char* name) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_)) {
            if (!e.is_regular_file() || e.is_symlink()) continue;
            EXPECT_EQ(std::string::npos, read_file(e.path().string()).find("TOP-SECRET")) << e.path();
        }
        struct stat st {};
        ASSERT_EQ(0, stat(secret_.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777) << "the target's mode";
        EXPECT_EQ(1u, st.st_nlink) << "the board's name is no longer the target's";
        EXPECT_EQ(SECRET, read_file(secret_));
        EXPECT_FALSE(file_exists(outside_ + "/nothing"));
        EXPECT_EQ(std::vector<std::string>{"secret"}, outside_files());
        ASSERT_EQ(0, lstat(path(name).c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
        EXPECT_EQ(0644u, st.st_mode & 07777);
    }

    std::vector<std::string> outside_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(outside_)) names.push_back(e.path().filename());
        return names;
    }

    std::string outside_, secret_;
};

TEST_F(OwnFilesTest, ALinkAtAnOwnFileIsNeverReadOrWrittenThrough) {
    for (const char* name : OWN_FILES) {
        for (LinkKind kind : {SYMLINK_ABSOLUTE, SYMLINK_UP, HARD_LINK, DANGLING, TO_DIRECTORY}) {
            SCOPED_TRACE(std::string(name) + " as a " + LINK_NAMES[kind]);
            fresh_start();
            ASSERT_EQ(0, write_board(board(), dir_));
            outside_ = make_temp_dir();
            secret_ = outside_ + "/secret";
            plant(name, kind);
            const DoorRun r = call();
            EXPECT_EQ(0, r.exit_code);
            EXPECT_NE(std::string::npos, r.output.find("Returning to Test Board...")) << r.output;
            EXPECT_EQ(std::string::npos, r.output.find("Couldn't create KESPBULL.DAT.")) << r.output;
            expect_untouched(name);

            // The sysop's saves, in a call that finds the link again.
            plant(name, kind);
            caller_in_door();
            save_last_visit();
            put_table({slot("Rules"), slot("News")});
            save_bulletin_list();
            EXPECT_NE(std::string::npos, harness_take_output().find("Bulletin data saved."));
            expect_untouched(name);
        }
    }
}

TEST_F(OwnFilesTest, ASaveKeepsTheModeTheSysopGaveTheFile) {
    ASSERT_EQ(0, write_board(board(), dir_));
    call();  // makes all three
    for (const char* name : OWN_FILES) ASSERT_EQ(0, chmod(path(name).c_str(), 0640)) << name;
    harness_set_clock(2026, 12, 23, 9, 0, 0);
    call();
    caller_in_door();
    put_table({slot("Rules"), slot("News")});
    save_bulletin_list();
    for (const char* name : OWN_FILES) {
        struct stat st {};
        ASSERT_EQ(0, stat(path(name).c_str(), &st)) << name;
        EXPECT_EQ(0640u, st.st_mode & 07777) << name;
    }
}

// A KESPLAST.DAT of 20 GB, nearly all a hole: the record goes in at
// offset 0 and the file takes not a block more.
TEST_F(OwnFilesTest, AHugeLastVisitFileIsWrittenInPlace) {
    const long long size = 20LL << 30;
    const int fd = open("KESPLAST.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(6, write(fd, "\x02\x00\x01\x02\x03\x04", 6));
    ASSERT_EQ(0, ftruncate(fd, size));
    ASSERT_EQ(10, pwrite(fd, "tools' own", 10, size - 10));
    close(fd);
    struct stat before {};
    ASSERT_EQ(0, stat("KESPLAST.DAT", &before));

    ASSERT_TRUE(load_ok(load_last_visit()));
    EXPECT_EQ(0x04030201u, last_visit.visit_time);
    ASSERT_EQ(LAST_VISIT_SAVED, save_last_visit());

    struct stat after {};
    ASSERT_EQ(0, stat("KESPLAST.DAT", &after));
    EXPECT_EQ(before.st_ino, after.st_ino) << "the same file, not a copy";
    EXPECT_EQ(size, static_cast<long long>(after.st_size));
    EXPECT_LE(after.st_blocks, before.st_blocks);
    const int in = open("KESPLAST.DAT", O_RDONLY);
    ASSERT_GE(in, 0);
    unsigned char head[6] = {}, tail[10] = {};
    EXPECT_EQ(6, pread(in, head, 6, 0));
    EXPECT_EQ(10, pread(in, tail, 10, size - 10));
    close(in);
    const uint32_t now = static_cast<uint32_t>(harness_now());
    const unsigned char want[6] = {2, 0, static_cast<unsigned char>(now), static_cast<unsigned char>(now >> 8),
                                   static_cast<unsigned char>(now >> 16), static_cast<unsigned char>(now >> 24)};
    EXPECT_EQ(0, std::memcmp(want, head, 6));
    EXPECT_EQ(0, std::memcmp("tools' own", tail, 10));
}

// User 2 is deleted and the number given to a new user: whatever the
// door's files say of the old user, the new one is a first caller.
TEST_F(OwnFilesTest, AReusedUserNumberStartsAsAFirstCaller) {
    const uint32_t old_last_on = static_cast<uint32_t>(board_epoch(2026, 12, 21, 20, 0, 0));
    auto old_user = [&](Board& b) {
        user(b, 2).set_text(USER_HANDLE, "OLD TIMER").set_text(USER_FIRST_ON_DATE, "03/04/19");
        user(b, 2).set_text(USER_LAST_ON_DATE, "12/21/26").set_u32(USER_LAST_ON_TIME, old_last_on);
        set_drop(b, DROP_HANDLE, "OLD TIMER");
    };
    auto new_user = [](Board& b, const char* last_on) {
        user(b, 2).set_text(USER_HANDLE, "NEWCOMER").set_text(USER_FIRST_ON_DATE, "12/22/26");
        user(b, 2).set_text(USER_LAST_ON_DATE, last_on).set_u32(USER_LAST_ON_TIME, 0);
        set_drop(b, DROP_HANDLE, "NEWCOMER");
    };
    // What a first caller sees: the same user on a board the door has
    // never run on.
    Board first = board();
    new_user(first, "Never.");
    ASSERT_EQ(0, write_board(first, dir_));
    harness_set_clock(2026, 12, 22, 15, 0, 0);
    const std::string first_call = call().output;
    EXPECT_NE(std::string::npos, first_call.find("Old body.")) << first_call;

    fresh_start();
    Board b = board();
    old_user(b);
    ASSERT_EQ(0, write_board(b, dir_));
    harness_set_clock(2026, 12, 22, 14, 0, 0);
    call();  // the old user's visit, in both files
    new_user(b, "Never.");
    ASSERT_EQ(0, write_board(b, dir_));
    harness_set_clock(2026, 12, 22, 15, 0, 0);
    EXPECT_EQ(first_call, call().output);

    // KESPVIST.DAT's record is the old user's: a new handle or first-on
    // date is another user's, whatever the host's last-on (KESPLAST.DAT
    // names a later caller, as it does once anyone else has called).
    const uint32_t stored = static_cast<uint32_t>(board_epoch(2026, 12, 22, 14, 0, 0));
    const struct {
        const char* what;
        const char* handle;
        const char* first_on;
        const char* last_on;
        uint32_t visit;
    } cases[] = {
        {"the same user", "OLD TIMER", "03/04/19", "12/21/26", stored},
        {"another handle", "NEWCOMER", "03/04/19", "12/21/26", old_last_on},
        {"another first-on date", "OLD TIMER", "12/22/26", "12/21/26", old_last_on},
        {"the host has never seen the caller", "OLD TIMER", "03/04/19", "Never.", old_last_on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_start();
        Board s = board();
        old_user(s);
        ASSERT_EQ(0, write_board(s, dir_));
        caller_in_door();
        set_caller(20, 0, "12/21/26", old_last_on);
        user_set_text(caller_record, USER_HANDLE, "OLD TIMER");
        user_set_text(caller_record, USER_FIRST_ON_DATE, "03/04/19");
        ASSERT_TRUE(load_ok(load_last_visit()));
        harness_set_clock(2026, 12, 22, 14, 0, 0);
        ASSERT_EQ(LAST_VISIT_SAVED, save_last_visit());
        EXPECT_EQ(stored, last_visit.visit_time);

        write_file("KESPLAST.DAT", std::string("\x03\x00\x01\x02\x03\x04", 6));
        reset_last_visit();
        user_set_text(caller_record, USER_HANDLE, c.handle);
        user_set_text(caller_record, USER_FIRST_ON_DATE, c.first_on);
        user_set_text(caller_record, USER_LAST_ON_DATE, c.last_on);
        ASSERT_TRUE(load_ok(load_last_visit()));
        EXPECT_EQ(c.visit, last_visit.visit_time);
    }
}

}  // namespace
