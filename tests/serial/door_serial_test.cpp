// The port as the door uses it: set up from the drop file at start-up for a
// remote call, and the idle caller's modem hung up at the timeout.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "board/board.h"
#include "board/call_info.h"
#include "control/init_door.h"
#include "serial/uart.h"
#include "support/fake_platform.h"
#include "support/harness.h"
#include "support/sim_uart.h"
#include "term/keys.h"

namespace {

// A 32-line drop file; lines 30 and 31 (com_params, com_speed) as given,
// or absent when lines is 29.
std::string drop_file(const std::string& dir, int remote, int port, const std::string& params,
                      const std::string& speed, int lines = 32) {
    std::string d;
    for (int n = 1; n <= lines; ++n) {
        std::string v = "0";
        switch (n) {
            case 2: v = "CALLER"; break;
            case 9: v = "80"; break;
            case 10: v = "25"; break;
            case 15: v = std::to_string(remote); break;
            case 16: v = "3600.00"; break;
            case 17: v = dir + "/"; break;
            case 18: v = dir + "/"; break;
            case 19: v = "SYSOP.LOG"; break;
            case 21: v = std::to_string(port); break;
            case 23: v = "The Sysop"; break;
            case 24: v = "50400"; break;  // logged on at the harness's 14:00
            case 30: v = params; break;
            case 31: v = speed; break;
            default: break;
        }
        d += v + "\r\n";
    }
    std::string path = dir + "/CHAIN.TXT";
    write_file(path, d);
    return path;
}

int start_door(const std::string& drop) {
    char arg0[] = "kesp";
    std::string a1 = drop;
    char* argv[] = {arg0, &a1[0], nullptr};
    return init_door(2, argv);
}

class DoorSerial : public ::testing::Test {
protected:
    void SetUp() override {
        harness_reset();
        sim_uart_install();
        dir = make_temp_dir();
    }
    std::string dir;
};

TEST_F(DoorSerial, RemoteCallSetsUpThePortFromTheDropFile) {
    struct Case {
        const char* params;
        const char* speed;
        unsigned divisor;
        uint8_t lcr;
    };
    // Speeds above 16 bits are kept whole: 115200 runs at divisor 1.
    const Case cases[] = {{"8N1", "115200", 1, 0x03}, {"7E1", "2400", 48, 0x1A},
                          {"7O1", "38400", 3, 0x0A},  {"8N2", "300", 384, 0x07}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        harness_reset();
        sim_uart_install();
        ASSERT_EQ(start_door(drop_file(dir, 1, 1, c.params, c.speed)), 0);
        EXPECT_EQ(sim_uart_divisor(), c.divisor);
        EXPECT_EQ(sim_uart.lcr, c.lcr);
    }
}

TEST_F(DoorSerial, PortLeftAloneForLocalCallsAndUnknownParity) {
    ASSERT_EQ(start_door(drop_file(dir, 0, 1, "8N1", "38400")), 0);
    EXPECT_TRUE(sim_uart.writes.empty());

    harness_reset();
    sim_uart_install();
    ASSERT_EQ(start_door(drop_file(dir, 1, 1, "8X1", "38400")), 0);
    EXPECT_TRUE(sim_uart.writes.empty());
    modem_hangup();  // nothing selected: only the local echo
    EXPECT_TRUE(sim_uart.writes.empty());

    // A drop file of 30 lines: speed 0 is refused, the format stays.
    harness_reset();
    sim_uart_install();
    ASSERT_EQ(start_door(drop_file(dir, 1, 1, "7E1", "", 30)), 0);
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(sim_uart.lcr, 0x03);
}

TEST_F(DoorSerial, IdleRemoteCallerIsHungUpAndTheSysopSeesTheCommand) {
    ASSERT_EQ(start_door(drop_file(dir, 1, 1, "8N1", "38400")), 0);
    sim_uart.writes.clear();
    EXPECT_EQ(get_key(), 0);
    EXPECT_TRUE(call_ended);
    EXPECT_EQ(sim_uart.sent, "+++ATH\r\n");
    EXPECT_EQ(harness_console(), "ATH\r\n");
    const std::string out = strip_ansi(harness_output());
    EXPECT_NE(out.find("Call back when you are there."), std::string::npos);
    EXPECT_EQ(out.find("ATH"), std::string::npos);
}

TEST_F(DoorSerial, IdleLocalCallerIsNotHungUp) {
    ASSERT_EQ(start_door(drop_file(dir, 0, 1, "8N1", "38400")), 0);
    EXPECT_EQ(get_key(), 0);
    EXPECT_TRUE(call_ended);
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(harness_console(), "");
}

TEST_F(DoorSerial, WholeRemoteCallSetsUpThePortAndHangsUpAnIdleCaller) {
    // The host's board, now a remote call on COM1 at 19200 7E1 that nobody
    // answers: the first key wait times out.
    Board b = default_board();
    set_drop(b, DROP_REMOTE, "1");
    set_drop(b, DROP_COM_PARAMS, "7E1");
    set_drop(b, DROP_COM_SPEED, "19200");
    ASSERT_EQ(write_board(b, dir), 0);
    DoorRun r = harness_run(dir, {"CHAIN.TXT"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(sim_uart_divisor(), 6u);
    EXPECT_EQ(sim_uart.lcr, 0x1A);
    EXPECT_EQ(sim_uart.sent, "+++ATH\r\n");
    EXPECT_EQ(sim_uart.mcr, 0x0B);
    EXPECT_EQ(r.console, "ATH\r\n");
    EXPECT_NE(r.output.find("Call back when you are there."), std::string::npos);
    EXPECT_EQ(r.output.find("ATH"), std::string::npos);

    // The same call at the local keyboard never touches the port.
    harness_reset();
    set_drop(b, DROP_REMOTE, "0");
    ASSERT_EQ(write_board(b, dir), 0);
    r = harness_run(dir, {"CHAIN.TXT"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(r.console, "");
}

}  // namespace
