// Serial-port operations for Linux: until a port is installed the door
// does no serial I/O at all, so every register reads as zero and writes
// go nowhere.
#include "platform/platform.h"

namespace {
uint8_t no_port_in(uint16_t) { return 0; }
void no_port_out(uint16_t, uint8_t) {}
uint16_t no_bios_base(int) { return 0; }
void no_irq() {}
}  // namespace

void posix_install_serial(PlatformOps* ops) {
    ops->port_in = no_port_in;
    ops->port_out = no_port_out;
    ops->bios_com_base = no_bios_base;
    ops->interrupts_off = no_irq;
    ops->interrupts_on = no_irq;
}
