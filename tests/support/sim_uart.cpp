// The simulated UART: register behaviour of the 8250 family as far as the
// door's driver uses it, with everything logged for the tests.
#include "support/sim_uart.h"

#include "platform/platform.h"

SimUart sim_uart;

namespace {

// Bit 7 of LCR turns offsets 0 and 1 from the data and interrupt enable registers into the two
// divisor bytes.
bool dlab() { return sim_uart.lcr & 0x80; }

uint8_t sim_in(uint16_t port) {
    // With base 0, or outside the chip's eight ports, nothing answers and the read gives all ones.
    if (sim_uart.base == 0 || port < sim_uart.base || port >= sim_uart.base + 8) return 0xFF;
    switch (port - sim_uart.base) {
        case 0: return dlab() ? sim_uart.dll : 0;
        case 1: return dlab() ? sim_uart.dlm : sim_uart.ier;
        // Bit 0 set in the interrupt identification register means that no interrupt is pending.
        case 2: return 0x01;
        case 3: return sim_uart.lcr;
        case 4: return sim_uart.mcr;
        case 5:
            ++sim_uart.lsr_reads;
            // Both transmitter bits move together: holding register empty (0x20) and transmitter
            // wholly empty (0x40).
            return sim_uart.thre ? 0x60 : 0x00;
        case 6:
            ++sim_uart.msr_reads;
            return sim_uart.cts ? 0x10 : 0x00;
        default: return sim_uart.scratch;
    }
}

void sim_out(uint16_t port, uint8_t value) {
    // Logged before the address check, so writes that miss the chip can be seen by a test too.
    sim_uart.writes.push_back({port, value, sim_uart.interrupts_off_depth > 0});
    if (sim_uart.base == 0 || port < sim_uart.base || port >= sim_uart.base + 8) return;
    switch (port - sim_uart.base) {
        case 0:
            if (dlab())
                sim_uart.dll = value;
            else
                sim_uart.sent += static_cast<char>(value);
            break;
        case 1:
            if (dlab())
                sim_uart.dlm = value;
            else
                sim_uart.ier = value;
            break;
        case 3: sim_uart.lcr = value; break;
        case 4: sim_uart.mcr = value; break;
        case 7: sim_uart.scratch = value; break;
        default: break;  // status registers are read-only
    }
}

uint16_t sim_bios(int index) { return (index == 0 || index == 1) ? sim_uart.bios[index] : 0; }
void sim_irq_off() { ++sim_uart.interrupts_off_depth; }
void sim_irq_on() {
    // A surplus enable leaves the depth at 0, so the next disable still counts as one.
    if (sim_uart.interrupts_off_depth > 0) --sim_uart.interrupts_off_depth;
}

}  // namespace

void sim_uart_install(uint16_t com1_base, uint16_t com2_base) {
    // A fresh object also empties the write log, the sent bytes and the read counters.
    sim_uart = SimUart{};
    sim_uart.bios[0] = com1_base;
    sim_uart.bios[1] = com2_base;
    sim_uart.base = com1_base != 0 ? com1_base : com2_base;
    sim_uart.lcr = 0x03;
    sim_uart.dll = 12;
    sim_uart.cts = true;
    sim_uart.thre = true;
    platform.port_in = sim_in;
    platform.port_out = sim_out;
    platform.bios_com_base = sim_bios;
    platform.interrupts_off = sim_irq_off;
    platform.interrupts_on = sim_irq_on;
}

// dlm is the high byte: dlm 1 and dll 0x80 give 256 + 128 = 384.
unsigned sim_uart_divisor() { return static_cast<unsigned>(sim_uart.dlm) << 8 | sim_uart.dll; }

std::vector<uint8_t> sim_uart_writes_at(uint16_t offset) {
    std::vector<uint8_t> v;
    for (const SimWrite& w : sim_uart.writes)
        if (w.port == sim_uart.base + offset) v.push_back(w.value);
    return v;
}
