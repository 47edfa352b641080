// The caller's serial port, driven register by register: selecting the
// port from the BIOS table, programming its speed and line format at
// start-up, and sending the modem's escape and hang-up command when an idle
// remote caller is timed out.  Nothing is ever read from the line and no
// interrupt handler is installed; the host keeps the port for its traffic.
#include "serial/uart.h"

#include "platform/platform.h"

namespace {

// Register offsets from the port's base address.
constexpr uint16_t REG_DATA = 0;         // transmit holding; divisor low with DLAB
constexpr uint16_t REG_DIVISOR_HIGH = 1; // with DLAB
constexpr uint16_t REG_LCR = 3;
constexpr uint16_t REG_MCR = 4;
constexpr uint16_t REG_LSR = 5;
constexpr uint16_t REG_MSR = 6;

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t LCR_TWO_STOP_BITS = 0x04;
constexpr uint8_t MCR_DTR_RTS_OUT2 = 0x0B;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t MSR_CLEAR_TO_SEND = 0x10;

constexpr uint32_t UART_CLOCK = 115200;  // divisor 1 runs at this speed
constexpr unsigned MAX_POLLS = 65535;     // status reads before a byte is given up
constexpr int ESCAPE_GUARD_MS = 100;

// LCR parity bits by parity code: none, even, odd.
constexpr uint8_t parity_bits[3] = {0x00, 0x18, 0x08};

struct UartState {
    uint16_t uart_base;  // 0 while no port is selected
};
UartState uart{0};

void reg_out(uint16_t offset, uint8_t value) {
    platform.port_out(static_cast<uint16_t>(uart.uart_base + offset), value);
}

uint8_t reg_in(uint16_t offset) {
    return platform.port_in(static_cast<uint16_t>(uart.uart_base + offset));
}

// Reads a status register until mask shows, at most MAX_POLLS times.
bool wait_for_status(uint16_t offset, uint8_t mask) {
    for (unsigned i = 0; i < MAX_POLLS; ++i)
        if (reg_in(offset) & mask) return true;
    return false;
}

}  // namespace

int uart_select_port(int port) {
    if (port != 1 && port != 2) return -1;
    uint16_t base = platform.bios_com_base(port - 1);
    if (base == 0) return -1;
    uart.uart_base = base;
    return 0;
}

int uart_set_speed(uint32_t speed) {
    if (speed == 0) return -1;
    uint32_t divisor = UART_CLOCK / speed;
    if (uart.uart_base == 0) return -11;
    // Faster than the chip's clock, or too slow for the 16-bit latch: the
    // latch could only hold a wrong speed, so the host's setting stays.
    if (divisor == 0 || divisor > 0xFFFF) return -1;

    platform.interrupts_off();
    uint8_t lcr = reg_in(REG_LCR);
    reg_out(REG_LCR, static_cast<uint8_t>(lcr | LCR_DLAB));
    reg_out(REG_DATA, static_cast<uint8_t>(divisor & 0xFF));
    reg_out(REG_DIVISOR_HIGH, static_cast<uint8_t>((divisor >> 8) & 0xFF));
    reg_out(REG_LCR, lcr);
    platform.interrupts_on();
    return 0;
}

int uart_set_line(int parity, int data_bits, int stop_bits) {
    if (uart.uart_base == 0) return -1;
    if (parity < 0 || parity > 2) return -1;
    if (data_bits < 5 || data_bits > 8) return -1;
    if (stop_bits != 1 && stop_bits != 2) return -1;

    uint8_t lcr = static_cast<uint8_t>(data_bits - 5);
    if (stop_bits == 2) lcr |= LCR_TWO_STOP_BITS;
    lcr |= parity_bits[parity];

    platform.interrupts_off();
    reg_out(REG_LCR, lcr);
    platform.interrupts_on();
    return 0;
}

int uart_open(int port, uint32_t speed, int parity, int data_bits, int stop_bits) {
    if (uart_select_port(port) != 0) return -1;
    if (uart_set_speed(speed) != 0) return -1;
    if (uart_set_line(parity, data_bits, stop_bits) != 0) return -1;
    return 0;
}

int uart_send(uint8_t byte) {
    if (uart.uart_base == 0) return -1;
    reg_out(REG_MCR, MCR_DTR_RTS_OUT2);
    if (!wait_for_status(REG_MSR, MSR_CLEAR_TO_SEND)) return -1;
    if (!wait_for_status(REG_LSR, LSR_THR_EMPTY)) return -1;
    platform.interrupts_off();
    reg_out(REG_DATA, byte);
    platform.interrupts_on();
    return 0;
}

void modem_hangup() {
    platform.delay_ms(ESCAPE_GUARD_MS);
    for (int i = 0; i < 3; ++i) uart_send('+');
    platform.delay_ms(ESCAPE_GUARD_MS);
    // The sysop sees the command on the local console; the caller's output
    // stream is not the place for it.
    static const char command[] = "ATH\r\n";
    for (int i = 0; command[i] != '\0'; ++i) {
        uart_send(static_cast<uint8_t>(command[i]));
        platform.console_write(&command[i], 1);
    }
}

void reset_uart() { uart.uart_base = 0; }
