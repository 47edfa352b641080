// The real door binary on a remote call whose sysop gave it a modem line:
// a pseudo-terminal stands in for the modem's device behind a COM1 link in
// the board's directory, and the door sets its speed from the drop file.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "board/board.h"
#include "support/harness.h"
#include "support/pty_run.h"

namespace {

struct Line {
    int master = -1, slave = -1;
    std::string name;
    ~Line() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

speed_t speed_of(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return cfgetospeed(&t);
}

TEST(DoorPortUnderPty, RemoteCallSetsTheLinesSpeedOnlyWhenGivenAPort) {
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given);
        Line line;
        char name[256];
        ASSERT_EQ(openpty(&line.master, &line.slave, name, nullptr, nullptr), 0);
        termios t{};
        ASSERT_EQ(tcgetattr(line.slave, &t), 0);
        cfmakeraw(&t);
        cfsetospeed(&t, B9600);
        cfsetispeed(&t, B9600);
        ASSERT_EQ(tcsetattr(line.slave, TCSANOW, &t), 0);

        Board b = default_board();
        log_on_now(b);
        set_drop(b, DROP_REMOTE, "1");
        set_drop(b, DROP_COM_PORT, "1");
        set_drop(b, DROP_COM_PARAMS, "8N1");
        set_drop(b, DROP_COM_SPEED, "19200");
        const std::string dir = make_temp_dir();
        ASSERT_EQ(write_board(b, dir), 0);
        if (given) {
            ASSERT_EQ(symlink(name, (dir + "/COM1").c_str()), 0);
        }

        PtyOptions o;
        o.dir = dir;
        o.stdin_pipe = true;
        const PtyRun r =
            pty_run(KESP_BINARY, {"CHAIN.TXT"}, {{"extended information screens? ", "N", 0, true}}, o);
        ASSERT_TRUE(r.exited) << r.output;
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(speed_of(line.slave), given ? B19200 : B9600);
    }
}

}  // namespace
