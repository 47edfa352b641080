// Whatever stands where the door looks for a file: a FIFO, /dev/zero, a
// directory, a dangling link or a link out of the board.  Each is a whole
// call on the WWIV 5 sample board that opens every screen and hangs up at
// the end; each must end, and a file that is not a regular file must read
// exactly as a missing one, and so must a link at a file of the door's own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "e2e_support.h"
#include "support/pty_run.h"

using namespace e2e;

namespace {

enum Kind { FIFO, DEV_ZERO, DIRECTORY, DANGLING_LINK, LINK_OUT };
const char* const KIND_NAMES[] = {"FIFO", "/dev/zero", "directory", "dangling link", "link out of the board"};

struct Place {
    const char* path;  // in the board
    // What a call says instead when something stands there that is not a
    // regular file, where that is not what a missing file gives: the door
    // makes a missing file of its own, and names the host's configuration
    // it found.
    const char* instead;
    // Whether the call writes a file there through a link: the host's own
    // log is appended wherever it lies.
    bool written_through_link;
    // A file of the door's own: a link there, of any kind, is a damaged
    // file, read as a missing one and replaced by a file of the door's.
    bool own = false;
};

const Place PLACES[] = {
    {"chain.txt", nullptr, false},
    {"config.json", "config.json not found!  Program Aborted!", false},
    {"data/status.dat", nullptr, false},
    {"data/user.lst", nullptr, false},
    {"data/zlog.dat", nullptr, false},
    {"data/networks.dat", nullptr, false},
    {"net/wwivnet/callout.net", nullptr, false},
    {"net/wwivnet/contact.net", nullptr, false},
    {"net/wwivnet/dead.net", nullptr, false},
    {"KESP.CFG", nullptr, false},
    {"KESPGRT.TXT", nullptr, false},
    {"NEWS.TXT", nullptr, false},
    {"KESPBULL.DAT", "Couldn't create KESPBULL.DAT.", false, true},
    {"KESPLAST.DAT", "Couldn't write to KESPLAST.DAT!", false, true},
    {"KESPVIST.DAT", "Couldn't write to KESPVIST.DAT!", false, true},
    {"bulletins/rules.txt", nullptr, false},
    {"gfiles/inst-001.log", nullptr, true},
};

// Where two screens first differ, as text.
std::string first_difference(const std::string& a, const std::string& b) {
    const std::string x = strip_ansi(a), y = strip_ansi(b);
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
    const size_t from = i > 80 ? i - 80 : 0;
    return "\n  expected: ..." + x.substr(from, 200) + "\n  got:      ..." + y.substr(from, 200);
}

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override {
        harness_reset();
        outside_ = make_temp_dir();
        board_ = wwiv5_board(board_day(), harness_now());
    }

    // A fresh copy of the board; the door's own KESPLAST.DAT and
    // KESPVIST.DAT are made by a first call, as on a board in use.
    std::string board_dir() {
        const std::string dir = make_temp_dir();
        EXPECT_EQ(0, write_board(board_, dir));
        mkdir((dir + "/gfiles").c_str(), 0755);
        return dir;
    }

    // One whole call: the logon block, every screen, then the hang-up.
    DoorRun call(const std::string& dir) {
        harness_reset();
        Call c;
        Typist t;
        type_every_screen(c, t);
        run_typed(c, t, dir);
        return c.run;
    }

    // The file at path replaced by kind; a link out points at a copy of
    // what was there (or at a new file).
    void plant(const std::string& dir, const std::string& rel, Kind kind) {
        const std::string path = dir + "/" + rel;
        const std::string was = file_exists(path) ? read_file(path) : "outside";
        unlink(path.c_str());
        switch (kind) {
            case FIFO: ASSERT_EQ(0, mkfifo(path.c_str(), 0644)); break;
            case DEV_ZERO: ASSERT_EQ(0, symlink("/dev/zero", path.c_str())); break;
            case DIRECTORY: ASSERT_EQ(0, mkdir(path.c_str(), 0755)); break;
            case DANGLING_LINK: ASSERT_EQ(0, symlink((outside_ + "/nothing").c_str(), path.c_str())); break;
            case LINK_OUT: {
                // The same bytes and the same time, so that the call is the same.
                const std::string target = outside_ + "/target";
                write_file(target, was);
                struct stat st {};
                if (stat((dir + "/data/status.dat").c_str(), &st) == 0) {
                    const struct timespec times[2] = {st.st_atim, st.st_mtim};
                    utimensat(AT_FDCWD, target.c_str(), times, 0);
                }
                ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
                break;
            }
        }
    }

    std::string outside_;
    Board board_;
};

TEST_F(SpecialFiles, EveryCallEndsAndASpecialFileReadsAsAMissingOne) {
    // The board as it is: the call runs to its goodbye.
    const std::string intact_dir = board_dir();
    call(intact_dir);  // makes KESPLAST.DAT and KESPVIST.DAT
    const DoorRun intact = call(intact_dir);
    ASSERT_EQ(0, intact.exit_code);
    ASSERT_NE(std::string::npos, intact.output.find("Returning to")) << "the script must reach the goodbye";
    for (const char* own : {"KESPLAST.DAT", "KESPVIST.DAT"})
        board_.files.push_back({own, read_file(intact_dir + "/" + own)});

    for (const Place& place : PLACES) {
        const std::string missing_dir = board_dir();
        unlink((missing_dir + "/" + place.path).c_str());
        const DoorRun missing = call(missing_dir);

        for (Kind kind : {FIFO, DEV_ZERO, DIRECTORY, DANGLING_LINK, LINK_OUT}) {
            const std::string what = std::string(place.path) + " as a " + KIND_NAMES[kind];
            const std::string dir = board_dir();
            plant(dir, place.path, kind);
            const std::string target_before = read_file(outside_ + "/target");
            const DoorRun r = call(dir);  // it returns: nothing held the call

            const bool a_link = kind == DEV_ZERO || kind == DANGLING_LINK || kind == LINK_OUT;
            if (place.own && a_link) {
                EXPECT_EQ(missing.exit_code, r.exit_code) << what;
                EXPECT_TRUE(missing.output == r.output) << what << first_difference(missing.output, r.output);
                struct stat own_st {};
                EXPECT_EQ(0, lstat((dir + "/" + place.path).c_str(), &own_st)) << what;
                EXPECT_TRUE(S_ISREG(own_st.st_mode)) << what << ": the link replaced";
                EXPECT_EQ(target_before, read_file(outside_ + "/target")) << what << ": changed outside";
            } else if (kind == LINK_OUT) {
                // A regular file, wherever it lies, reads as the board's own.
                EXPECT_EQ(intact.exit_code, r.exit_code) << what;
                EXPECT_TRUE(intact.output == r.output) << what << first_difference(intact.output, r.output);
                if (!place.written_through_link) {
                    EXPECT_EQ(target_before, read_file(outside_ + "/target")) << what << ": changed outside";
                }
            } else if (kind == DANGLING_LINK && place.written_through_link) {
                EXPECT_EQ(0, r.exit_code) << what;
            } else if (place.instead) {
                EXPECT_EQ(0, r.exit_code) << what;
                EXPECT_NE(std::string::npos, r.output.find(place.instead)) << what;
            } else {
                EXPECT_EQ(missing.exit_code, r.exit_code) << what;
                EXPECT_TRUE(missing.output == r.output) << what << first_difference(missing.output, r.output);
            }
            struct stat st {};
            if (kind == FIFO) {
                EXPECT_EQ(0, lstat((dir + "/" + place.path).c_str(), &st)) << what;
                EXPECT_TRUE(S_ISFIFO(st.st_mode)) << what << ": left as it was";
            }
            if (!place.written_through_link) {
                EXPECT_FALSE(file_exists(outside_ + "/nothing")) << what << ": made outside";
            }
            unlink((outside_ + "/target").c_str());
            unlink((outside_ + "/nothing").c_str());
        }
    }
}

// The real door, with the real clock and a real hang-up: a FIFO or
// /dev/zero where it reads or appends must not hold it in an open or a
// read; the call goes on to the reader, and the hang-up ends it.
TEST(SpecialFilesUnderPty, TheRealDoorGoesOnAndEndsAtTheHangUp) {
    const std::time_t now = std::time(nullptr);
    const LocalTime today = real_today(now);
    struct Case {
        const char* path;
        bool fifo;  // else a link to /dev/zero
    } cases[] = {
        {"NEWS.TXT", true}, {"NEWS.TXT", false}, {"KESPGRT.TXT", true}, {"KESPGRT.TXT", false},
        {"gfiles/inst-001.log", true},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.path) + (c.fifo ? " as a FIFO" : " as /dev/zero");
        const std::string dir = make_temp_dir();
        Board b = wwiv5_board(today, now);
        b.news = "No section, so no prompt in the news.\r\n";
        ASSERT_EQ(0, write_board(b, dir));
        mkdir((dir + "/gfiles").c_str(), 0755);
        const std::string path = dir + "/" + c.path;
        unlink(path.c_str());
        ASSERT_EQ(0, c.fifo ? mkfifo(path.c_str(), 0644) : symlink("/dev/zero", path.c_str())) << what;

        PtyOptions o;
        o.dir = dir;
        o.timeout_ms = 30000;  // a safety net only
        const PtyRun r = pty_run(KESP_BINARY, {"chain.txt"}, {{"[PAUSE]", " "}, {"View which bulletin", "", 0, false, SIGHUP}}, o);
        EXPECT_EQ(2u, r.steps_done) << what << strip_ansi(r.output);
        EXPECT_TRUE(r.exited) << what;
        EXPECT_EQ(0, r.exit_code) << what;
        EXPECT_TRUE(r.modes_restored) << what;
    }
}

}  // namespace
