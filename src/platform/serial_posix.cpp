// Serial-port operations for Linux: the UART's registers carried onto a
// terminal device the sysop has handed to the door.
//
// Hosts on Linux report telnet and ssh callers as remote calls on port 1,
// and on many servers the first serial device is the system console, so no
// device is ever guessed.  A port exists only when the door's directory
// holds an entry named COM1 or COM2 (typically a symlink to the modem's
// device) that opens as a terminal; its BIOS word is then the usual base
// address.  With no such entry every register reads as zero, writes go
// nowhere and the door does no serial I/O at all.
//
// The registers map onto the device as follows: the divisor latch becomes
// the termios speed (applied when DLAB is cleared), the LCR's format bits
// become data bits, parity and stop bits, the MCR's DTR and RTS the modem
// lines, the MSR reports clear-to-send from the modem lines (a device that
// cannot report them counts as clear to send), the LSR reports the
// transmitter empty while a write would not block, and a byte written to
// the transmit register is one byte written to the device.  Nothing is
// ever read from the device, and a write that would block is dropped, so a
// stuck line can only make the driver give up, never hang the door.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"

namespace {

constexpr uint8_t LCR_DLAB = 0x80;
constexpr uint8_t LCR_FORMAT_BITS = 0x3F;  // word length, stop bits, parity
constexpr uint8_t LCR_TWO_STOP = 0x04;
constexpr uint8_t LCR_PARITY_ON = 0x08;
constexpr uint8_t LCR_PARITY_EVEN = 0x10;
constexpr uint8_t MCR_DTR = 0x01;
constexpr uint8_t MCR_RTS = 0x02;
constexpr uint8_t LSR_THR_EMPTY = 0x20;
constexpr uint8_t LSR_TX_EMPTY = 0x40;
constexpr uint8_t MSR_CTS = 0x10;
constexpr uint8_t MSR_DSR = 0x20;
constexpr uint8_t MSR_RI = 0x40;
constexpr uint8_t MSR_DCD = 0x80;
constexpr uint8_t IIR_NONE_PENDING = 0x01;
constexpr long UART_CLOCK = 115200;

struct SerialDevice {
    const char* name;  // the entry in the door's directory
    uint16_t base;     // its BIOS word once installed
    bool probed;
    int fd;            // -1 when no device is installed
    uint8_t lcr;       // shadow registers
    uint8_t mcr;
    uint8_t dll;
    uint8_t dlm;
    bool divisor_dirty;  // the latch changed since the speed was applied
};

SerialDevice devices[2] = {
    {"COM1", 0x3F8, false, -1, 0, 0, 0, 0, false},
    {"COM2", 0x2F8, false, -1, 0, 0, 0, 0, false},
};

struct SpeedCode {
    long bps;
    speed_t code;
};

constexpr SpeedCode speeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

long bps_of(speed_t code) {
    for (const SpeedCode& s : speeds)
        if (s.code == code) return s.bps;
    return 0;
}

speed_t nearest_speed(long bps) {
    const SpeedCode* best = &speeds[0];
    for (const SpeedCode& s : speeds)
        if (std::labs(s.bps - bps) < std::labs(best->bps - bps)) best = &s;
    return best->code;
}

// The registers start as the device is set now, so that writing back what
// was read changes nothing.
void read_current_settings(SerialDevice& d) {
    termios t{};
    if (tcgetattr(d.fd, &t) == 0) {
        uint8_t lcr = 0;
        switch (t.c_cflag & CSIZE) {
            case CS5: lcr = 0; break;
            case CS6: lcr = 1; break;
            case CS7: lcr = 2; break;
            default: lcr = 3; break;
        }
        if (t.c_cflag & CSTOPB) lcr |= LCR_TWO_STOP;
        if (t.c_cflag & PARENB) lcr |= (t.c_cflag & PARODD) ? LCR_PARITY_ON : LCR_PARITY_ON | LCR_PARITY_EVEN;
        d.lcr = lcr;
        long bps = bps_of(cfgetospeed(&t));
        long divisor = bps > 0 ? UART_CLOCK / bps : 0;
        d.dll = static_cast<uint8_t>(divisor & 0xFF);
        d.dlm = static_cast<uint8_t>((divisor >> 8) & 0xFF);
    }
    int lines = 0;
    if (ioctl(d.fd, TIOCMGET, &lines) == 0) {
        if (lines & TIOCM_DTR) d.mcr |= MCR_DTR;
        if (lines & TIOCM_RTS) d.mcr |= MCR_RTS;
    }
}

// Installs the device behind the entry, once, if it is a terminal.
void probe(SerialDevice& d) {
    if (d.probed) return;
    d.probed = true;
    struct stat st {};
    if (stat(d.name, &st) != 0 || !S_ISCHR(st.st_mode)) return;
    int fd = open(d.name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    if (!isatty(fd)) {
        close(fd);
        return;
    }
    d.fd = fd;
    read_current_settings(d);
}

SerialDevice* device_at(uint16_t port, uint16_t* offset) {
    for (SerialDevice& d : devices) {
        if (d.fd >= 0 && port >= d.base && port < d.base + 8) {
            *offset = static_cast<uint16_t>(port - d.base);
            return &d;
        }
    }
    return nullptr;
}

// A device that refuses a setting keeps its old one; the door goes on.
void apply_format(SerialDevice& d) {
    termios t{};
    if (tcgetattr(d.fd, &t) != 0) return;
    static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_cflag |= sizes[d.lcr & 0x03];
    if (d.lcr & LCR_TWO_STOP) t.c_cflag |= CSTOPB;
    if (d.lcr & LCR_PARITY_ON) {
        t.c_cflag |= PARENB;
        if (!(d.lcr & LCR_PARITY_EVEN)) t.c_cflag |= PARODD;
    }
    tcsetattr(d.fd, TCSANOW, &t);
}

void apply_speed(SerialDevice& d) {
    long divisor = (static_cast<long>(d.dlm) << 8) | d.dll;
    if (divisor == 0) return;
    termios t{};
    if (tcgetattr(d.fd, &t) != 0) return;
    speed_t code = nearest_speed(UART_CLOCK / divisor);
    cfsetospeed(&t, code);
    cfsetispeed(&t, code);
    tcsetattr(d.fd, TCSANOW, &t);
}

void set_line_control(SerialDevice& d, uint8_t value) {
    uint8_t old = d.lcr;
    d.lcr = value;
    if ((old ^ value) & LCR_FORMAT_BITS) apply_format(d);
    if (!(value & LCR_DLAB) && d.divisor_dirty) {
        apply_speed(d);
        d.divisor_dirty = false;
    }
}

void set_modem_control(SerialDevice& d, uint8_t value) {
    d.mcr = value;
    int lines = 0;
    if (ioctl(d.fd, TIOCMGET, &lines) != 0) return;  // no modem lines here
    lines &= ~(TIOCM_DTR | TIOCM_RTS);
    if (value & MCR_DTR) lines |= TIOCM_DTR;
    if (value & MCR_RTS) lines |= TIOCM_RTS;
    ioctl(d.fd, TIOCMSET, &lines);
}

// A look at the device, never a sleep: a chip's status register answers at once.
uint8_t line_status(const SerialDevice& d) {
    pollfd p{d.fd, POLLOUT, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    bool writable = r > 0 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
    return writable ? static_cast<uint8_t>(LSR_THR_EMPTY | LSR_TX_EMPTY) : 0;
}

uint8_t modem_status(const SerialDevice& d) {
    int lines = 0;
    if (ioctl(d.fd, TIOCMGET, &lines) != 0) return MSR_CTS;
    uint8_t msr = 0;
    if (lines & TIOCM_CTS) msr |= MSR_CTS;
    if (lines & TIOCM_DSR) msr |= MSR_DSR;
    if (lines & TIOCM_RI) msr |= MSR_RI;
    if (lines & TIOCM_CD) msr |= MSR_DCD;
    return msr;
}

void transmit(const SerialDevice& d, uint8_t value) {
    ssize_t r;
    do {
        r = write(d.fd, &value, 1);
    } while (r < 0 && errno == EINTR);
}

uint8_t serial_port_in(uint16_t port) {
    uint16_t offset = 0;
    SerialDevice* d = device_at(port, &offset);
    if (!d) return 0;
    bool dlab = d->lcr & LCR_DLAB;
    switch (offset) {
        case 0: return dlab ? d->dll : 0;
        case 1: return dlab ? d->dlm : 0;
        case 2: return IIR_NONE_PENDING;
        case 3: return d->lcr;
        case 4: return d->mcr;
        case 5: return line_status(*d);
        case 6: return modem_status(*d);
        default: return 0;
    }
}

void serial_port_out(uint16_t port, uint8_t value) {
    uint16_t offset = 0;
    SerialDevice* d = device_at(port, &offset);
    if (!d) return;
    bool dlab = d->lcr & LCR_DLAB;
    switch (offset) {
        case 0:
            if (dlab) {
                d->dll = value;
                d->divisor_dirty = true;
            } else {
                transmit(*d, value);
            }
            break;
        case 1:
            if (dlab) {
                d->dlm = value;
                d->divisor_dirty = true;
            }
            break;  // the interrupt enable register: no interrupts are used
        case 3: set_line_control(*d, value); break;
        case 4: set_modem_control(*d, value); break;
        default: break;
    }
}

uint16_t serial_bios_base(int index) {
    if (index < 0 || index > 1) return 0;
    SerialDevice& d = devices[index];
    probe(d);
    return d.fd >= 0 ? d.base : 0;
}

// Nothing else in the process touches the registers.
void serial_irq() {}

}  // namespace

void posix_install_serial(PlatformOps* ops) {
    // A fresh table looks at the door's directory afresh.
    for (SerialDevice& d : devices) {
        if (d.fd >= 0) close(d.fd);
        d.probed = false;
        d.fd = -1;
        d.lcr = d.mcr = d.dll = d.dlm = 0;
        d.divisor_dirty = false;
    }
    ops->port_in = serial_port_in;
    ops->port_out = serial_port_out;
    ops->bios_com_base = serial_bios_base;
    ops->interrupts_off = serial_irq;
    ops->interrupts_on = serial_irq;
}
