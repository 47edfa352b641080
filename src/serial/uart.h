// A minimal 8250/16550 driver: sets up the caller's port and hangs up the
// modem of an idle remote caller.
#pragma once

#include <cstdint>

int uart_select_port(int port);
int uart_set_speed(uint32_t speed);
int uart_set_line(int parity, int data_bits, int stop_bits);
int uart_open(int port, uint32_t speed, int parity, int data_bits, int stop_bits);
int uart_send(uint8_t byte);
void modem_hangup();
void serial_hook();
void reset_uart();
