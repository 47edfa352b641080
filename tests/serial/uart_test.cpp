// The UART driver against the simulated chip: exact register traffic for
// speeds and line formats, the refusals, the send handshake with its poll
// limits, and the hang-up's bytes and local echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "serial/uart.h"
#include "support/fake_platform.h"
#include "support/harness.h"
#include "support/sim_uart.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t COM2 = 0x2F8;

class Uart : public ::testing::Test {
protected:
    void SetUp() override {
        harness_reset();
        sim_uart_install(COM1, COM2);
    }
};

TEST_F(Uart, SpeedProgramsTheDivisorLatchUnderDlabAndRestoresTheLcr) {
    struct Case {
        uint32_t speed;
        uint8_t low, high;
    };
    const Case cases[] = {
        {115200, 1, 0}, {57600, 2, 0},  {38400, 3, 0},     {19200, 6, 0},
        {9600, 12, 0},  {2400, 48, 0},  {300, 0x80, 0x01}, {110, 0x17, 0x04},
        // Slowest the latch holds, and speeds past 16 bits (kept whole).
        {2, 0x00, 0xE1}, {65536, 1, 0}, {76800, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        sim_uart_install(COM1, COM2);
        sim_uart.lcr = 0x1A;  // the host's own format, kept through the latch
        ASSERT_EQ(uart_select_port(1), 0);
        ASSERT_EQ(uart_set_speed(c.speed), 0);
        const std::vector<SimWrite> expected = {
            {COM1 + 3, 0x9A, true}, {COM1 + 0, c.low, true},
            {COM1 + 1, c.high, true}, {COM1 + 3, 0x1A, true}};
        ASSERT_EQ(sim_uart.writes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(sim_uart.writes[i].port, expected[i].port) << i;
            EXPECT_EQ(sim_uart.writes[i].value, expected[i].value) << i;
            EXPECT_TRUE(sim_uart.writes[i].interrupts_off) << i;
        }
        EXPECT_EQ(sim_uart.interrupts_off_depth, 0);
        EXPECT_EQ(sim_uart.sent, "");
    }
}

TEST_F(Uart, SpeedRefusals) {
    // Speed 0 is refused before anything else; any other speed without a
    // port answers -11.
    EXPECT_EQ(uart_set_speed(0), -1);
    for (uint32_t speed : {9600u, 1u, 230400u}) EXPECT_EQ(uart_set_speed(speed), -11) << speed;
    ASSERT_EQ(uart_select_port(1), 0);
    EXPECT_EQ(uart_set_speed(0), -1);
    // Faster than the chip's clock (divisor 0), or so slow that the 16-bit
    // latch would keep a wrong divisor: the host's speed stays.
    EXPECT_EQ(uart_set_speed(230400), -1);
    EXPECT_EQ(uart_set_speed(1), -1);
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(sim_uart_divisor(), 12u);
}

TEST_F(Uart, LineFormats) {
    struct Case {
        int parity, data, stop;
        uint8_t lcr;
    };
    const Case cases[] = {{0, 8, 1, 0x03}, {1, 7, 1, 0x1A}, {2, 7, 1, 0x0A},
                          {0, 8, 2, 0x07}, {0, 5, 1, 0x00}, {1, 6, 2, 0x1D}};
    for (const Case& c : cases) {
        sim_uart_install(COM1, COM2);
        ASSERT_EQ(uart_select_port(1), 0);
        EXPECT_EQ(uart_set_line(c.parity, c.data, c.stop), 0);
        ASSERT_EQ(sim_uart.writes.size(), 1u);
        EXPECT_EQ(sim_uart.writes[0].port, COM1 + 3);
        EXPECT_EQ(sim_uart.writes[0].value, c.lcr) << c.data << c.parity << c.stop;
        EXPECT_TRUE(sim_uart.writes[0].interrupts_off);
    }
}

TEST_F(Uart, LineFormatRefusalsTouchNothing) {
    EXPECT_EQ(uart_set_line(0, 8, 1), -1);  // no port selected
    ASSERT_EQ(uart_select_port(1), 0);
    const int bad[][3] = {{0, 9, 1}, {0, 4, 1}, {0, 8, 3}, {0, 8, 0}, {3, 8, 1}, {-1, 8, 1}};
    for (const auto& b : bad) EXPECT_EQ(uart_set_line(b[0], b[1], b[2]), -1);
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(sim_uart.lcr, 0x03);
}

TEST_F(Uart, PortSelection) {
    EXPECT_EQ(uart_select_port(3), -1);
    EXPECT_EQ(uart_select_port(0), -1);
    EXPECT_EQ(uart_select_port(-1), -1);
    EXPECT_EQ(uart_send('x'), -1);  // still nothing selected

    sim_uart_install(COM1, 0);
    EXPECT_EQ(uart_select_port(2), -1);  // COM2 not installed
    sim_uart_install(0, COM2);
    EXPECT_EQ(uart_select_port(1), -1);
    EXPECT_EQ(uart_select_port(2), 0);
    EXPECT_EQ(uart_set_line(0, 8, 1), 0);
    ASSERT_EQ(sim_uart.writes.size(), 1u);
    EXPECT_EQ(sim_uart.writes[0].port, COM2 + 3);
}

TEST_F(Uart, OpenStopsAtTheFirstFailingStep) {
    // Port 3: nothing is programmed.
    EXPECT_EQ(uart_open(3, 38400, 0, 8, 1), -1);
    EXPECT_TRUE(sim_uart.writes.empty());

    // Speed 0: the port is selected, speed and format stay the host's.
    EXPECT_EQ(uart_open(1, 0, 0, 7, 1), -1);
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(uart_send('z'), 0);
    EXPECT_EQ(sim_uart.sent, "z");

    // Data bits 9: the speed is set, the LCR keeps the host's value.
    sim_uart_install(COM1, COM2);
    reset_uart();
    EXPECT_EQ(uart_open(1, 19200, 0, 9, 1), -1);
    EXPECT_EQ(sim_uart_divisor(), 6u);
    EXPECT_EQ(sim_uart.lcr, 0x03);
    EXPECT_EQ(sim_uart_writes_at(3), (std::vector<uint8_t>{0x83, 0x03}));

    sim_uart_install(COM1, COM2);
    EXPECT_EQ(uart_open(1, 38400, 1, 7, 1), 0);
    EXPECT_EQ(sim_uart_divisor(), 3u);
    EXPECT_EQ(sim_uart.lcr, 0x1A);
}

TEST_F(Uart, SendRaisesTheModemLinesThenWaitsForCtsAndThre) {
    ASSERT_EQ(uart_select_port(1), 0);
    EXPECT_EQ(uart_send('A'), 0);
    ASSERT_EQ(sim_uart.writes.size(), 2u);
    EXPECT_EQ(sim_uart.writes[0].port, COM1 + 4);
    EXPECT_EQ(sim_uart.writes[0].value, 0x0B);
    EXPECT_EQ(sim_uart.writes[1].port, COM1);
    EXPECT_TRUE(sim_uart.writes[1].interrupts_off);
    EXPECT_EQ(sim_uart.sent, "A");
}

TEST_F(Uart, SendGivesUpAfter65535StatusReads) {
    ASSERT_EQ(uart_select_port(1), 0);
    sim_uart.cts = false;
    EXPECT_EQ(uart_send('A'), -1);
    EXPECT_EQ(sim_uart.msr_reads, 65535);
    EXPECT_EQ(sim_uart.lsr_reads, 0);

    sim_uart.cts = true;
    sim_uart.thre = false;
    sim_uart.msr_reads = 0;
    EXPECT_EQ(uart_send('B'), -1);
    EXPECT_EQ(sim_uart.msr_reads, 1);
    EXPECT_EQ(sim_uart.lsr_reads, 65535);
    EXPECT_EQ(sim_uart.sent, "");
}

TEST_F(Uart, HangupSendsEscapeAndCommandAndEchoesOnlyToTheConsole) {
    ASSERT_EQ(uart_select_port(1), 0);
    const int64_t t0 = fake.virtual_ms;
    modem_hangup();
    EXPECT_EQ(sim_uart.sent, "+++ATH\r\n");
    EXPECT_EQ(fake.virtual_ms - t0, 200);  // the guard times around the escape
    EXPECT_EQ(harness_console(), "ATH\r\n");
    EXPECT_EQ(harness_output(), "");
}

// The guard times stand around the escape: a pause, "+++", a pause, then
// the command, each byte echoed on the console as it goes to the modem.
std::string hangup_timeline;
void (*real_delay_ms)(int);
void (*real_port_out)(uint16_t, uint8_t);
void (*real_console_write)(const char*, size_t);

TEST_F(Uart, HangupPausesBeforeAndAfterTheEscape) {
    ASSERT_EQ(uart_select_port(1), 0);
    hangup_timeline.clear();
    real_delay_ms = platform.delay_ms;
    real_port_out = platform.port_out;
    real_console_write = platform.console_write;
    platform.delay_ms = [](int ms) {
        hangup_timeline += "<" + std::to_string(ms) + ">";
        real_delay_ms(ms);
    };
    platform.port_out = [](uint16_t port, uint8_t value) {
        if (port == COM1 && !(sim_uart.lcr & 0x80)) hangup_timeline += static_cast<char>(value);
        real_port_out(port, value);
    };
    platform.console_write = [](const char* data, size_t len) {
        hangup_timeline += "{" + std::string(data, len) + "}";
        real_console_write(data, len);
    };
    modem_hangup();
    platform.delay_ms = real_delay_ms;
    platform.port_out = real_port_out;
    platform.console_write = real_console_write;
    EXPECT_EQ("<100>+++<100>A{A}T{T}H{H}\r{\r}\n{\n}", hangup_timeline);
}

TEST_F(Uart, HangupRunsToItsEndWithoutAPortOrWithoutCts) {
    modem_hangup();  // nothing selected
    EXPECT_TRUE(sim_uart.writes.empty());
    EXPECT_EQ(harness_console(), "ATH\r\n");

    ASSERT_EQ(uart_select_port(1), 0);
    sim_uart.cts = false;
    modem_hangup();
    EXPECT_EQ(sim_uart.sent, "");
    EXPECT_EQ(sim_uart.msr_reads, 8 * 65535);
    EXPECT_EQ(harness_console(), "ATH\r\nATH\r\n");
}

}  // namespace
