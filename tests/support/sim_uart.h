// A simulated 8250/16550 behind the fake platform's port operations: the
// divisor latch under DLAB, LCR, MCR, LSR and MSR, settable clear-to-send
// and transmitter-empty lines, and a log of every register write and every
// byte sent.  harness_reset() installs it with the usual BIOS words; a test
// installs it again to start from a fresh chip or other BIOS words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimWrite {
    uint16_t port;
    uint8_t value;
    bool interrupts_off;  // written while interrupts were disabled
};

struct SimUart {
    uint16_t bios[2];  // the BIOS words of COM1 and COM2 (0: not installed)
    uint16_t base;     // where the chip answers
    uint8_t lcr, mcr, ier, scratch;
    uint8_t dll, dlm;
    bool cts;   // clear to send
    bool thre;  // transmit holding register empty
    int interrupts_off_depth;
    long msr_reads, lsr_reads;
    std::vector<SimWrite> writes;  // every port write, in order
    std::string sent;              // every byte written to the transmit register
};

extern SimUart sim_uart;

// Resets the chip (host LCR 0x03, divisor 12, MCR 0, CTS and THRE set) and
// puts it into the installed platform table.  The BIOS words are the two
// bases given (0: that port is not installed); the chip answers at COM1's
// address, or at COM2's when COM1 has none (set base to move it).
void sim_uart_install(uint16_t com1_base = 0x3F8, uint16_t com2_base = 0x2F8);

// The chip's divisor latch as a number.
unsigned sim_uart_divisor();
// The values written to one register offset of the chip, in order.
std::vector<uint8_t> sim_uart_writes_at(uint16_t offset);
