// A minimal 8250/16550 driver: sets up the caller's port and hangs up the
// modem of an idle remote caller.
#pragma once

#include <cstdint>

// Port 1 or 2, from the BIOS table: 0, or -1 (other number, not installed).
int uart_select_port(int port);
// Divisor 115200 / speed through the latch: 0; -1 for speed 0 or a divisor
// the 16-bit latch cannot hold; -11 when no port is selected.
int uart_set_speed(uint32_t speed);
// Parity 0 none, 1 even, 2 odd; 5..8 data bits; 1 or 2 stop bits: 0 or -1.
int uart_set_line(int parity, int data_bits, int stop_bits);
// Select, speed, line format; -1 at the first step that fails.
int uart_open(int port, uint32_t speed, int parity, int data_bits, int stop_bits);
// 0, or -1 when no port is selected or CTS / THR-empty never comes.
int uart_send(uint8_t byte);
// "+++" then "ATH\r\n" to the modem, the command echoed on the local console.
void modem_hangup();
void reset_uart();
