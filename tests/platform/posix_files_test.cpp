// The real file operations: case-insensitive names with backslashes, text
// and binary modes, short reads, the locks' give-up time, and the unique
// working files of a save.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_internal.h"
#include "support/harness.h"

namespace {

class PosixFiles : public testing::Test {
protected:
    void SetUp() override {
        ops = posix_platform();
        dir = make_temp_dir();
        mkdir((dir + "/data").c_str(), 0755);
        mkdir((dir + "/data/Net1").c_str(), 0755);
        write_file(dir + "/data/user.lst", "users");
        write_file(dir + "/data/Net1/contact.net", "contacts");
        write_file(dir + "/config.dat", "config");
    }
    std::string p(const std::string& rel) { return dir + "/" + rel; }
    std::string slurp(int h) {
        std::string s;
        char buf[7];  // small, so reads end mid-line and mid CR LF
        for (long n; (n = ops.file_read(h, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
        return s;
    }

    PlatformOps ops{};
    std::string dir;
};

TEST_F(PosixFiles, ResolvesNamesWithoutRegardToCaseAndWithBackslashes) {
    struct Case {
        std::string given;
        std::string found;  // relative to dir; "" for none
    };
    const Case cases[] = {
        {"config.dat", "config.dat"},
        {"CONFIG.DAT", "config.dat"},
        {"DATA/USER.LST", "data/user.lst"},
        {"DATA\\USER.LST", "data/user.lst"},
        {"data\\net1\\CONTACT.NET", "data/Net1/contact.net"},
        {"Data\\\\Net1\\contact.net", "data/Net1/contact.net"},
        {"DATA\\", "data"},
        {"DATA/NOPE.LST", ""},
        {"NOPE/USER.LST", ""},
    };
    for (const Case& c : cases) {
        const std::string want = c.found.empty() ? std::string() : p(c.found);
        EXPECT_EQ(resolve_existing_path(p(c.given)), want) << c.given;
        EXPECT_EQ(ops.file_exists(p(c.given).c_str()), !c.found.empty()) << c.given;
    }
    const int h = ops.file_open(p("DATA\\NET1\\CONTACT.NET").c_str(), FILE_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(slurp(h), "contacts");
    EXPECT_EQ(ops.file_close(h), 0);
    EXPECT_EQ(ops.file_open(p("DATA").c_str(), FILE_READ), -1) << "a directory is not a file";
}

TEST_F(PosixFiles, NewFilesTakeTheGivenNameInTheResolvedDirectory) {
    int h = ops.file_open(p("DATA\\NET1\\NEW.DAT").c_str(), FILE_CREATE);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.file_write(h, "x", 1), 1);
    ops.file_close(h);
    EXPECT_EQ(read_file(p("data/Net1/NEW.DAT")), "x");

    // An existing file is rewritten under its own name, not doubled.
    h = ops.file_open(p("CONFIG.DAT").c_str(), FILE_CREATE);
    ASSERT_GE(h, 0);
    ops.file_write(h, "new", 3);
    ops.file_close(h);
    EXPECT_EQ(read_file(p("config.dat")), "new");
    EXPECT_FALSE(file_exists(p("CONFIG.DAT")));

    EXPECT_EQ(ops.file_rename(p("DATA\\USER.LST").c_str(), p("DATA\\USER.BAK").c_str()), 0);
    EXPECT_EQ(read_file(p("data/USER.BAK")), "users");
    EXPECT_EQ(ops.file_remove(p("data\\user.bak").c_str()), 0);
    EXPECT_FALSE(ops.file_exists(p("data/USER.BAK").c_str()));
    EXPECT_EQ(ops.file_remove(p("data/user.bak").c_str()), -1);
    EXPECT_EQ(ops.file_open(p("NODIR\\NEW.DAT").c_str(), FILE_CREATE), -1);
    EXPECT_EQ(ops.file_open(p("missing.dat").c_str(), FILE_UPDATE), -1);
}

TEST_F(PosixFiles, TextModesTranslateLineEnds) {
    // Read: CR LF becomes LF, whatever the read sizes; a lone CR stays.
    write_file(p("t.txt"), "one\r\ntwo\rthree\r\n\r\nlast\r");
    int h = ops.file_open(p("T.TXT").c_str(), FILE_READ_TEXT);
    ASSERT_GE(h, 0);
    EXPECT_EQ(slurp(h), "one\ntwo\rthree\n\nlast\r");
    // Seeking starts the translation afresh at the raw offset.
    EXPECT_EQ(ops.file_seek(h, 5), 5);
    EXPECT_EQ(slurp(h), "two\rthree\n\nlast\r");
    EXPECT_EQ(ops.file_length(h), 23);
    ops.file_close(h);

    // Binary read: bytes as they are.
    h = ops.file_open(p("t.txt").c_str(), FILE_READ);
    EXPECT_EQ(slurp(h), "one\r\ntwo\rthree\r\n\r\nlast\r");
    ops.file_close(h);

    // Append: LF becomes CR LF, after what is there; created if missing.
    for (int i = 0; i < 2; ++i) {
        h = ops.file_open(p("LOG.TXT").c_str(), FILE_APPEND_TEXT);
        ASSERT_GE(h, 0);
        EXPECT_EQ(ops.file_write(h, "a\nb\n\n", 5), 5);
        ops.file_close(h);
    }
    EXPECT_EQ(read_file(p("LOG.TXT")), "a\r\nb\r\n\r\na\r\nb\r\n\r\n");

    // A long append crosses the translation's chunks intact.
    std::string big;
    for (int i = 0; i < 3000; ++i) big += "xy\n";
    h = ops.file_open(p("big.txt").c_str(), FILE_APPEND_TEXT);
    EXPECT_EQ(ops.file_write(h, big.data(), big.size()), static_cast<long>(big.size()));
    ops.file_close(h);
    std::string want;
    for (int i = 0; i < 3000; ++i) want += "xy\r\n";
    EXPECT_EQ(read_file(p("big.txt")), want);
    h = ops.file_open(p("big.txt").c_str(), FILE_READ_TEXT);
    EXPECT_EQ(slurp(h), big);
    ops.file_close(h);
}

TEST_F(PosixFiles, TextReadsKeepLineEndsThatStraddleTheReadAhead) {
    // Line ends thick enough that every read-ahead ends on a CR now and
    // then, before an LF, a CR or neither; and a CR LF across each size a
    // read-ahead might have.
    std::string raw(300000, 'x'), want;
    unsigned seed = 1;
    for (char& c : raw) {
        seed = seed * 1103515245u + 12345u;
        c = "xx\r\n"[(seed >> 16) % 4];
    }
    for (size_t b = 1024; b <= 131072; b *= 2) raw.replace(b - 1, 2, "\r\n");
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) want += raw[i];
    write_file(p("long.txt"), raw);
    for (const size_t piece : {size_t{7}, size_t{4096}, size_t{100000}}) {
        const int h = ops.file_open(p("long.txt").c_str(), FILE_READ_TEXT);
        ASSERT_GE(h, 0);
        std::string got;
        std::vector<char> buf(piece);
        for (long n; (n = ops.file_read(h, buf.data(), piece)) > 0;) got.append(buf.data(), static_cast<size_t>(n));
        ops.file_close(h);
        EXPECT_EQ(got, want) << "read in pieces of " << piece;
    }
}

TEST_F(PosixFiles, BinaryReadsWritesSeeksAndShortReads) {
    int h = ops.file_open(p("rec.dat").c_str(), FILE_CREATE_RW);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.file_write(h, "0123456789\n", 11), 11);
    EXPECT_EQ(ops.file_seek(h, 4), 4);
    char buf[16] = {};
    EXPECT_EQ(ops.file_read(h, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "4567");
    EXPECT_EQ(ops.file_read(h, buf, 16), 3) << "a short read at the end of the file";
    EXPECT_EQ(std::string(buf, 3), "89\n");
    EXPECT_EQ(ops.file_read(h, buf, 16), 0);
    EXPECT_EQ(ops.file_length(h), 11);
    struct stat st {};
    stat(p("rec.dat").c_str(), &st);
    EXPECT_EQ(ops.file_mtime(h), static_cast<int64_t>(st.st_mtime));
    ops.file_close(h);

    h = ops.file_open(p("REC.DAT").c_str(), FILE_UPDATE);
    ASSERT_GE(h, 0);
    ops.file_seek(h, 2);
    ops.file_write(h, "ab", 2);
    ops.file_close(h);
    EXPECT_EQ(read_file(p("rec.dat")), "01ab456789\n");

    // Wrong-way operations and stale handles fail cleanly.
    h = ops.file_open(p("rec.dat").c_str(), FILE_READ);
    EXPECT_EQ(ops.file_write(h, "z", 1), -1);
    ops.file_close(h);
    EXPECT_EQ(ops.file_read(h, buf, 1), -1);
    EXPECT_EQ(ops.file_close(h), -1);
    EXPECT_EQ(ops.file_length(-1), -1);
    EXPECT_EQ(ops.file_open(p("rec.dat").c_str(), 99), -1);
}

TEST_F(PosixFiles, SharedLockGivesUpAfterTheTimeout) {
    const int h = ops.file_open(p("data/user.lst").c_str(), FILE_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.file_lock_shared(h, 2000), 0) << "nobody writing: locked at once";
    EXPECT_EQ(ops.file_unlock(h), 0);

    // A writer's exclusive lock on another open of the same file.
    const int writer = open(p("data/user.lst").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    const int64_t t0 = posix_monotonic_ms();
    EXPECT_EQ(ops.file_lock_shared(h, 300), -1);
    const int64_t waited = posix_monotonic_ms() - t0;
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 1000);
    // The file still reads (the caller reads anyway).
    char buf[5];
    EXPECT_EQ(ops.file_read(h, buf, 5), 5);

    // Released while waiting: the shared lock is taken then.
    const pid_t child = fork();
    if (child == 0) {
        usleep(150 * 1000);
        flock(writer, LOCK_UN);
        _exit(0);
    }
    close(writer);  // the child's copy still holds the lock until it lets go
    EXPECT_EQ(ops.file_lock_shared(h, 2000), 0);
    int status = 0;
    waitpid(child, &status, 0);
    ops.file_close(h);
}

TEST_F(PosixFiles, ExclusiveLockWaitsForReadersAndWriters) {
    const int h = ops.file_open(p("data/user.lst").c_str(), FILE_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ops.file_lock_exclusive(h, 2000), 0) << "nobody else: locked at once";
    // While it is held, another open's shared lock is not had.
    const int other = ops.file_open(p("data/user.lst").c_str(), FILE_READ);
    ASSERT_GE(other, 0);
    EXPECT_EQ(ops.file_lock_shared(other, 100), -1);
    EXPECT_EQ(ops.file_unlock(h), 0);
    EXPECT_EQ(ops.file_lock_shared(other, 100), 0);
    // A reader's shared lock keeps the exclusive one out, for the wait given.
    const int64_t t0 = posix_monotonic_ms();
    EXPECT_EQ(ops.file_lock_exclusive(h, 200), -1);
    EXPECT_GE(posix_monotonic_ms() - t0, 190);
    ops.file_close(other);
    EXPECT_EQ(ops.file_lock_exclusive(h, 200), 0);
    ops.file_close(h);
}

TEST_F(PosixFiles, UniqueWorkingFilesAndTheFileANameHolds) {
    char a[256], b[256];
    const int ha = ops.file_create_unique(p("DATA\\LIST.DAT").c_str(), a, sizeof a);
    const int hb = ops.file_create_unique(p("DATA\\LIST.DAT").c_str(), b, sizeof b);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(0u, std::string(a).find(p("data/LIST.DAT.")));  // beside the list, in its resolved directory
    EXPECT_EQ(ops.file_write(ha, "abc", 3), 3);
    EXPECT_EQ(ops.file_sync(ha), 0);
    ops.file_close(ha);
    ops.file_close(hb);
    EXPECT_EQ("abc", read_file(a));
    char tiny[8];
    EXPECT_EQ(ops.file_create_unique(p("data/LIST.DAT").c_str(), tiny, sizeof tiny), -1) << "no room for the name";

    // An open of the list is current until a save renames a new file in.
    write_file(p("data/LIST.DAT"), "old");
    const int h = ops.file_open(p("data/list.dat").c_str(), FILE_READ);
    ASSERT_GE(h, 0);
    EXPECT_TRUE(ops.file_is_current(h, p("data/list.dat").c_str()));
    ASSERT_EQ(ops.file_rename(a, p("data/LIST.DAT").c_str()), 0);
    EXPECT_FALSE(ops.file_is_current(h, p("data/list.dat").c_str()));
    EXPECT_FALSE(ops.file_is_current(h, p("data/none.dat").c_str()));
    ops.file_close(h);
}

// A child process that must end by itself: the safety net against a
// door that blocks for good.  Its exit code, or -1 when it was stopped.
int in_child(void (*body)(const std::string&), const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(60);
        body(dir);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PosixFiles, OnlyRegularFilesOpenAndNothingBlocks) {
    mkfifo(p("fifo").c_str(), 0644);
    mkdir(p("dir").c_str(), 0755);
    symlink(p("nowhere").c_str(), p("dangling").c_str());
    symlink("/dev/zero", p("zero").c_str());
    symlink(p("fifo").c_str(), p("to-fifo").c_str());
    symlink(p("config.dat").c_str(), p("to-file").c_str());
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p("sock").c_str());
    ASSERT_EQ(0, bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    // A FIFO with a reader waiting: a write open would succeed on it.
    const int fifo_reader = open(p("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo_reader, 0);

    const int modes[] = {FILE_READ, FILE_READ_TEXT, FILE_UPDATE, FILE_CREATE, FILE_APPEND_TEXT, FILE_CREATE_RW};
    for (const char* name : {"fifo", "FIFO", "dir", "zero", "to-fifo", "sock", "/dev/zero", "/dev/null", "/dev/tty"}) {
        const std::string path = name[0] == '/' ? name : p(name);
        for (int mode : modes) EXPECT_EQ(-1, ops.file_open(path.c_str(), mode)) << name << " mode " << mode;
    }
    for (int mode : {FILE_READ, FILE_READ_TEXT, FILE_UPDATE})
        EXPECT_EQ(-1, ops.file_open(p("dangling").c_str(), mode)) << "mode " << mode;
    struct stat st {};
    ASSERT_EQ(0, lstat(p("fifo").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";

    // A link to a regular file is a regular file, read as usual.
    const int h = ops.file_open(p("to-file").c_str(), FILE_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ(slurp(h), "config");
    ops.file_close(h);
    close(fifo_reader);
    close(sock);

    // Without a reader, nothing holds an open of a FIFO either; the safety
    // net is only there so that a fault ends the test.
    EXPECT_EQ(0, in_child(
                     [](const std::string& d) {
                         PlatformOps o = posix_platform();
                         for (int mode : {FILE_READ, FILE_APPEND_TEXT, FILE_CREATE, FILE_UPDATE})
                             if (o.file_open((d + "/fifo").c_str(), mode) != -1) _exit(1);
                     },
                     dir));
}

// A file of the door's own opens only as itself: the name a regular file
// with one link.  Whatever else stands there, file_kind says what.
TEST_F(PosixFiles, OwnFilesOpenOnlyAsThemselves) {
    write_file(p("own.dat"), "own");
    write_file(p("Upper.DAT"), "upper");
    write_file(p("twice.dat"), "twice");
    ASSERT_EQ(0, link(p("twice.dat").c_str(), p("twice-too.dat").c_str()));
    ASSERT_EQ(0, symlink(p("own.dat").c_str(), p("to-own.dat").c_str()));
    ASSERT_EQ(0, symlink("own.dat", p("relative.dat").c_str()));
    ASSERT_EQ(0, symlink(p("nowhere").c_str(), p("dangling.dat").c_str()));
    ASSERT_EQ(0, symlink(p("data").c_str(), p("to-dir.dat").c_str()));
    mkfifo(p("fifo.dat").c_str(), 0644);
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"own.dat", FILE_KIND_OWN},     {"upper.dat", FILE_KIND_OWN},       {"twice.dat", FILE_KIND_LINK},
        {"to-own.dat", FILE_KIND_LINK}, {"relative.dat", FILE_KIND_LINK},   {"dangling.dat", FILE_KIND_LINK},
        {"to-dir.dat", FILE_KIND_LINK}, {"fifo.dat", FILE_KIND_OTHER},      {"data", FILE_KIND_OTHER},
        {"none.dat", FILE_KIND_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind, ops.file_kind(p(c.name).c_str())) << c.name;
        for (int mode : {FILE_READ_OWN, FILE_UPDATE_OWN}) {
            const int h = ops.file_open(p(c.name).c_str(), mode);
            EXPECT_EQ(c.kind == FILE_KIND_OWN, h >= 0) << c.name << " mode " << mode;
            if (h >= 0) ops.file_close(h);
        }
    }
    // The same files through the ordinary modes, links followed.
    const int h = ops.file_open(p("to-own.dat").c_str(), FILE_READ);
    ASSERT_GE(h, 0);
    EXPECT_EQ("own", slurp(h));
    ops.file_close(h);

    // A new file takes the mode of the file it replaces, or 0644.
    ASSERT_EQ(0, chmod(p("own.dat").c_str(), 0600));
    const int old_h = ops.file_open(p("own.dat").c_str(), FILE_READ_OWN);
    char temp[512];
    for (int from : {old_h, -1}) {
        const int new_h = ops.file_create_unique(p("own.dat").c_str(), temp, sizeof temp);
        ASSERT_GE(new_h, 0);
        EXPECT_EQ(0, ops.file_take_mode(new_h, from));
        struct stat st {};
        ASSERT_EQ(0, stat(temp, &st));
        EXPECT_EQ(from >= 0 ? 0600u : 0644u, st.st_mode & 07777);
        ops.file_close(new_h);
        unlink(temp);
    }
    ops.file_close(old_h);
}

TEST_F(PosixFiles, ATextAppendIsWrittenWholeOrNotAtAll) {
    write_file(p("log.txt"), "before");
    // A file-size limit stands in for a full disk: the write that crosses
    // it is cut short, as on a disk with a few bytes left.
    EXPECT_EQ(0, in_child(
                     [](const std::string& d) {
                         signal(SIGXFSZ, SIG_IGN);
                         rlimit limit{10, RLIM_INFINITY};
                         if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
                         PlatformOps o = posix_platform();
                         const int h = o.file_open((d + "/log.txt").c_str(), FILE_APPEND_TEXT);
                         if (h < 0) _exit(3);
                         if (o.file_write(h, "\nan entry\n", 10) != -1) _exit(4);
                         if (o.file_write(h, "\nok", 3) != 3) _exit(5);  // 6 + 4 bytes: just fits
                         o.file_close(h);
                     },
                     dir));
    EXPECT_EQ("before\r\nok", read_file(p("log.txt")));
}

TEST_F(PosixFiles, LeftOverUniqueFilesAreRemovedButNotOnesBeingWritten) {
    write_file(p("LIST.DAT"), "list");
    write_file(p("outside"), "keep");
    char held[512];
    const int h = ops.file_create_unique(p("list.dat").c_str(), held, sizeof held);
    ASSERT_GE(h, 0);
    const char* stale[] = {"LIST.DAT.ABC123", "LIST.DAT.ZZZZZZ", "LIST.DAT.000000"};
    for (const char* name : stale) write_file(p(name), "half a list");
    symlink(p("outside").c_str(), p("LIST.DAT.LINK00").c_str());
    mkfifo(p("LIST.DAT.FIFO00").c_str(), 0644);
    const char* kept[] = {"LIST.DAT.ABC12", "LIST.DAT.ABC1234", "LIST.DAT.abc123", "LIST.DATX.ABC123",
                          "XLIST.DAT.ABC123", "LIST.DAT"};
    for (const char* name : kept)
        if (std::string(name) != "LIST.DAT") write_file(p(name), "other");
    mkdir(p("LIST.DAT.DIR000").c_str(), 0755);

    EXPECT_EQ(5, ops.file_remove_unique(p("list.dat").c_str()));
    for (const char* name : stale) EXPECT_FALSE(file_exists(p(name))) << name;
    struct stat st {};
    EXPECT_NE(0, lstat(p("LIST.DAT.LINK00").c_str(), &st)) << "the link itself goes";
    EXPECT_NE(0, lstat(p("LIST.DAT.FIFO00").c_str(), &st));
    EXPECT_EQ("keep", read_file(p("outside"))) << "what it pointed to stays";
    for (const char* name : kept) EXPECT_TRUE(file_exists(p(name))) << name;
    EXPECT_TRUE(file_exists(p("LIST.DAT.DIR000")));
    EXPECT_TRUE(file_exists(held)) << "a save still writing it holds it";

    // Once its save has renamed it in, nothing of it is left to remove.
    EXPECT_EQ(0, ops.file_rename(held, p("LIST.DAT").c_str()));
    ops.file_close(h);
    EXPECT_EQ(0, ops.file_remove_unique(p("LIST.DAT").c_str()));
    // A name a killed save left is never taken by a new one.
    char made[512];
    for (int i = 0; i < 50; ++i) {
        const int n = ops.file_create_unique(p("LIST.DAT").c_str(), made, sizeof made);
        ASSERT_GE(n, 0);
        ops.file_close(n);
    }
    EXPECT_EQ(50, ops.file_remove_unique(p("LIST.DAT").c_str()));
}

}  // namespace
