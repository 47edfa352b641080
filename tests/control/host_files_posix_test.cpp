// The host's files as only POSIX can spoil them: a host process that
// holds its flock while it rewrites a file, and a config.json that is a
// folder, a dangling link or unreadable.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/call_info.h"
#include "board/host_config_json.h"
#include "board/host_files.h"
#include "control_test.h"
#include "board/user_record.h"
#include "control/call_files.h"

namespace {

// Checks how loading the host's files copes with another process holding a file's lock and with a
// config.json that cannot be read. The first test writes a board, lets a forked writer lock and
// rewrite one file of it, then loads the call's files and looks in the globals for the rewritten
// values. The second spoils config.json on disk and runs a whole call, then makes file operations
// fail at successive points. The board must be entered before the writer starts, since file names
// are relative to the working directory.
class HostFilesPosixTest : public ControlTest {};

std::string json_config(const std::string& members) { return "{\"version\": 1, \"config\": {" + members + "}}"; }

// A host process that holds its exclusive lock on file while it rewrites
// it whole with bytes, then lets go.  Returns once the lock is held.
pid_t rewrite_under_lock(const std::string& file, const std::string& bytes, int hold_ms) {
    // Carries one byte from child to parent as the sign that the lock is held, so the parent
    // cannot start reading before the writer owns the file.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(file.c_str(), O_RDWR);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        if (write(ready[1], "L", 1) != 1) _exit(1);
        // The old contents stay in place while the lock is held: a reader that did not wait would
        // load the old values and fail the test. 300 ms becomes 300000 microseconds.
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
        if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            _exit(1);
        flock(fd, LOCK_UN);
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        _exit(0);
    }
    char c;
    if (pid < 0 || read(ready[0], &c, 1) != 1) ADD_FAILURE() << "the writer did not start";
    close(ready[0]);
    close(ready[1]);
    return pid;
}

TEST_F(HostFilesPosixTest, ReadsWaitForTheHostToFinishRewritingAFile) {
    struct Case {
        const char* file;
        void (*change)(Board&);  // what the host's rewrite holds
        bool (*seen)();          // the door read the rewritten file
    } cases[] = {
        {"CONFIG.DAT", [](Board& b) { put_text(b.config, CFG_SYSTEM_NAME, 51, "Rewritten"); },
         [] { return std::string(host_config.system_name) == "Rewritten"; }},
        {"data/STATUS.DAT", [](Board& b) { put_u16(b.status, ST_CALLS_TODAY, 77); },
         [] { return host_status.calls_today == 77; }},
        {"data/NETWORKS.DAT", [](Board& b) { b.networks.push_back({"TWO", "n2/", 2, {}, {}, {}}); },
         [] { return network_count == 2; }},
        {"data/USER.LST", [](Board& b) { user(b, 2).set_text(USER_HANDLE, "REWRITTEN"); },
         [] { return std::string(reinterpret_cast<const char*>(caller_record.raw)) == "REWRITTEN"; }},
        {"config.json", [](Board& b) { put_text(b.config, CFG_SYSTEM_NAME, 51, "Rewritten, and longer"); },
         [] { return std::string(host_config.system_name) == "Rewritten, and longer"; }},
    };
    for (const Case& c : cases) {
        fresh_start();
        Board b = default_board();
        put_u16(b.status, ST_NET_VERSION, 38);
        // One network before and two after, so a count of 2 can come from the rewritten list
        // alone.
        b.networks.push_back({"ONE", "n1/", 1, {}, {}, {}});
        // Written for its own case alone, because config.json stands in for CONFIG.DAT and would
        // hide the rewrite of that file.
        if (std::string(c.file) == "config.json") b.config_json = config_json_text(b);
        Board rewritten = b;
        c.change(rewritten);
        // The copy still carries the JSON text of the old board; change edits the binary config,
        // so the text is made anew from it.
        if (rewritten.config_json) rewritten.config_json = config_json_text(rewritten);
        const std::string other = make_temp_dir();
        ASSERT_EQ(0, write_board(rewritten, other));
        enter(b);

        const pid_t writer = rewrite_under_lock(c.file, read_file(other + "/" + c.file), 300);
        ASSERT_EQ(0, read_drop_file("CHAIN.TXT"));
        load_call_files();
        int status = -1;
        // Reaps the writer. Exit code 0 shows that the lock, the truncation and the full write all
        // succeeded, so a failed expectation after it is the reader's.
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.file;
        EXPECT_TRUE(c.seen()) << c.file;
        ASSERT_EQ(0, chdir(home_));
    }
}

TEST_F(HostFilesPosixTest, UnreadableConfigJsonEndsTheCall) {
    const std::string good = json_config("\"datadir\": \"data\"");
    struct Case {
        const char* what;
        void (*spoil)(const std::string& file, const std::string& good);
    } cases[] = {
        {"a directory", [](const std::string& f, const std::string&) { ASSERT_EQ(0, mkdir(f.c_str(), 0755)); }},
        {"a dangling link", [](const std::string& f, const std::string&) {
             ASSERT_EQ(0, symlink("nowhere.json", f.c_str()));
         }},
        {"no read permission", [](const std::string& f, const std::string& g) {
             write_file(f, g);
             ASSERT_EQ(0, chmod(f.c_str(), 0));
         }},
    };
    for (const Case& c : cases) {
        fresh_start();
        Board b = default_board();
        set_drop(b, DROP_ANSI, "0");
        write(b);
        c.spoil(path("config.json"), good);
        // Root reads a file of mode 0 all the same, so the case would prove nothing there.
        if (std::string(c.what) == "no read permission" && access(path("config.json").c_str(), R_OK) == 0)
            continue;  // permissions do not bind this user
        DoorRun r = harness_run(dir_, {"CHAIN.TXT"});
        EXPECT_EQ(0, r.exit_code) << c.what;
        EXPECT_NE(std::string::npos, r.output.find("Vaskirel v3.11\r\nconfig.json not found!  Program Aborted!\r\n"))
            << c.what;
        EXPECT_EQ(std::string::npos, r.output.find("Returning to")) << c.what;
    }

    // A read that fails after the file opened: refused, nothing half-used.
    fresh_start();
    write_file(path("config.json"), json_config("\"datadir\": \"data\", \"systemname\": \"Half\""));
    for (int ops = 0; ops < 4; ++ops) {
        harness_reset();
        harness_fail_files_after(ops);  // open, lock, length, read: from there on all fail
        EXPECT_EQ(-1, load_host_config_json(path("config.json").c_str())) << ops;
        // The name staying empty shows that a failed load leaves no part of the file in
        // host_config.
        EXPECT_STREQ("", host_config.system_name) << ops;
    }
    // With the failures lifted the same file loads, so the -1 results came from the failing
    // operations and not from its text.
    harness_reset();
    EXPECT_EQ(0, load_host_config_json(path("config.json").c_str()));
    EXPECT_STREQ("Half", host_config.system_name);
}

}  // namespace
