// The real port operations against a pseudo-terminal standing in for the
// modem's device, handed to the door as a COM1 symlink in its directory.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "serial/uart.h"
#include "support/harness.h"

namespace {

class RealPort : public ::testing::Test {
protected:
    void SetUp() override {
        harness_reset();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_dir = cwd;
        dir = make_temp_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);

        char name[256];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        slave_name = name;
        // The host's own settings: raw, 9600 8N1.
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        cfmakeraw(&t);
        cfsetospeed(&t, B9600);
        cfsetispeed(&t, B9600);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        posix_install_serial(&platform);  // lets go of the device
        close(master);
        close(slave);
        ASSERT_EQ(chdir(old_dir.c_str()), 0);
    }

    void give_port(const char* entry) {
        ASSERT_EQ(symlink(slave_name.c_str(), entry), 0);
        posix_install_serial(&platform);
    }

    // Linux pseudo-terminals always read back as 8 bits without parity,
    // whatever was asked; a real serial device keeps both.
    bool device_keeps_format() {
        termios t = device_settings();
        termios want = t;
        want.c_cflag = (want.c_cflag & ~CSIZE) | CS7 | PARENB;
        tcsetattr(slave, TCSANOW, &want);
        termios got = device_settings();
        tcsetattr(slave, TCSANOW, &t);
        return (got.c_cflag & CSIZE) == CS7 && (got.c_cflag & PARENB) != 0;
    }

    termios device_settings() {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }

    std::string drain_master() {
        std::string got;
        char buf[256];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) break;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    std::string old_dir, dir, slave_name;
    int master = -1, slave = -1;
};

TEST_F(RealPort, NoPortUnlessTheSysopGaveATerminal) {
    posix_install_serial(&platform);
    EXPECT_EQ(platform.bios_com_base(0), 0);
    EXPECT_EQ(platform.bios_com_base(1), 0);
    EXPECT_EQ(uart_open(1, 38400, 0, 8, 1), -1);

    // A plain file and a pipe named COM1 are not ports.
    write_file("COM1", "not a device");
    ASSERT_EQ(mkfifo("COM2", 0600), 0);
    posix_install_serial(&platform);
    EXPECT_EQ(platform.bios_com_base(0), 0);
    EXPECT_EQ(platform.bios_com_base(1), 0);
    EXPECT_EQ(read_file("COM1"), "not a device");

    // A link to a device that is gone, and a character device that is no
    // terminal, are no ports either.
    ASSERT_EQ(unlink("COM1"), 0);
    ASSERT_EQ(unlink("COM2"), 0);
    ASSERT_EQ(symlink("ttyUSB-unplugged", "COM1"), 0);
    ASSERT_EQ(symlink("/dev/null", "COM2"), 0);
    posix_install_serial(&platform);
    EXPECT_EQ(platform.bios_com_base(0), 0);
    EXPECT_EQ(platform.bios_com_base(1), 0);
    reset_uart();
    EXPECT_EQ(uart_open(2, 38400, 0, 8, 1), -1);
    modem_hangup();
    EXPECT_EQ(harness_console(), "ATH\r\n");
}

TEST_F(RealPort, EachEntryInstallsItsOwnPort) {
    give_port("COM2");
    EXPECT_EQ(platform.bios_com_base(0), 0);
    EXPECT_EQ(platform.bios_com_base(1), 0x2F8);
    EXPECT_EQ(platform.bios_com_base(2), 0);
    EXPECT_EQ(uart_select_port(1), -1);
    EXPECT_EQ(uart_select_port(2), 0);
}

TEST_F(RealPort, RegistersStartAsTheHostSetTheDevice) {
    give_port("COM1");
    ASSERT_EQ(platform.bios_com_base(0), 0x3F8);
    EXPECT_EQ(platform.port_in(0x3FB), 0x03);  // 8N1
    platform.port_out(0x3FB, 0x83);
    EXPECT_EQ(platform.port_in(0x3F8), 12);  // 9600
    EXPECT_EQ(platform.port_in(0x3F9), 0);
    platform.port_out(0x3FB, 0x03);
    EXPECT_EQ(platform.port_in(0x3FD) & 0x20, 0x20);
    // A pseudo-terminal has no modem lines: it counts as clear to send.
    EXPECT_EQ(platform.port_in(0x3FE) & 0x10, 0x10);
}

TEST_F(RealPort, SpeedAndFormatReachTheDevice) {
    struct Case {
        uint32_t speed;
        int parity, data, stop;
        speed_t code;
        tcflag_t size;
        bool parity_on, odd, two_stop;
    };
    const Case cases[] = {
        {38400, 1, 7, 1, B38400, CS7, true, false, false},
        {115200, 0, 8, 1, B115200, CS8, false, false, false},
        {300, 2, 7, 2, B300, CS7, true, true, true},
        {2400, 0, 5, 1, B2400, CS5, false, false, false},
    };
    const bool keeps_format = device_keeps_format();
    give_port("COM1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        reset_uart();
        ASSERT_EQ(uart_open(1, c.speed, c.parity, c.data, c.stop), 0);
        termios t = device_settings();
        EXPECT_EQ(cfgetospeed(&t), c.code);
        if (keeps_format) {
            EXPECT_EQ(t.c_cflag & CSIZE, c.size);
            EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity_on);
        }
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    }
}

TEST_F(RealPort, RefusedSettingsLeaveTheDeviceAsTheHostSetIt) {
    give_port("COM1");
    EXPECT_EQ(uart_open(1, 0, 0, 7, 1), -1);
    EXPECT_EQ(uart_open(1, 19200, 0, 9, 1), -1);
    termios t = device_settings();
    EXPECT_EQ(cfgetospeed(&t), B19200);  // the speed came before the refusal
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & PARENB, 0u);
}

TEST_F(RealPort, HangupBytesReachTheLine) {
    give_port("COM1");
    ASSERT_EQ(uart_open(1, 38400, 0, 8, 1), 0);
    modem_hangup();
    EXPECT_EQ(drain_master(), "+++ATH\r\n");
    EXPECT_EQ(harness_console(), "ATH\r\n");
    EXPECT_EQ(harness_output(), "");
}

TEST_F(RealPort, ALineThatNeverDrainsCannotHangTheDoor) {
    give_port("COM1");
    ASSERT_EQ(uart_select_port(1), 0);
    // Nobody reads the other end: fill the line until a write would block.
    int filler = open(slave_name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    char junk[512] = {};
    while (write(filler, junk, sizeof junk) > 0) {
    }
    close(filler);

    auto t0 = std::chrono::steady_clock::now();
    // Whether the kernel reports the full line as busy at once varies; what
    // matters is that neither the send nor the hang-up waits forever.
    uart_send('+');
    modem_hangup();
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(harness_console(), "ATH\r\n");
}

TEST_F(RealPort, ADeviceThatGoesAwayCannotHangTheDoor) {
    give_port("COM1");
    ASSERT_EQ(uart_open(1, 38400, 0, 8, 1), 0);
    // The far end closes: writes fail and the line never reads as empty.
    close(master);
    master = open("/dev/null", O_RDONLY);
    auto t0 = std::chrono::steady_clock::now();
    modem_hangup();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_EQ(harness_console(), "ATH\r\n");
    EXPECT_EQ(harness_output(), "");
}

}  // namespace
