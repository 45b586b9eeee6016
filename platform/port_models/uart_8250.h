// SPDX-License-Identifier: GPL-3.0-or-later
// One 8250 UART, the chip behind each serial port:
//   +0  receive buffer (read) / transmit holding (write); divisor low byte
//       while DLAB (line control bit 7) is 1
//   +1  interrupt enable (bit 0: received data); divisor high byte with DLAB
//   +2  interrupt identification (01h: none pending, 04h: received data)
//   +3  line control      +4  modem control: DTR, RTS, OUT1, OUT2 (bit 3
//   gates the UART's interrupt onto the bus)   +5  line status: bit 0 data
//   ready, bit 1 overrun, bits 5 and 6 transmitter empty   +6  modem
//   status: CTS (4), DSR (5), RI (6), DCD (7) and their change bits 0-3
//   +7  scratch.  No receive FIFO: a byte that arrives before the last one
//   was read replaces it and sets the overrun bit.
// The registers only: the caller holds the lock of the port devices
// (platform/port_models/board.h) and talks to the host side of the line.
#pragma once
#include <cstdint>

namespace plat::port_models {

struct Uart8250 {
  std::uint8_t rbr = 0;
  std::uint8_t ier = 0;
  std::uint8_t lcr = 0x03;      // 8 data bits, no parity, 1 stop bit
  std::uint8_t mcr = 0;
  std::uint8_t scratch = 0;
  std::uint16_t divisor = 12;   // 9600 baud
  bool dataReady = false;
  bool overrun = false;
  std::uint8_t lastInputs = 0;  // modem status inputs at the last read
  bool inputsRead = false;
};

// The UART's interrupt output as it reaches the bus: OUT2 connects it.
bool InterruptOutput(const Uart8250& uart);

// What the host side of the line says at a read, asked before the lock is
// taken.  An absent UART reads FFh at every register but the modem control
// latch.
struct UartHostInputs {
  bool present = true;
  std::uint8_t modemInputs = 0;  // CTS 10h, DSR 20h, RI 40h, DCD 80h
  bool transmitterReady = true;
};

struct UartRead {
  std::uint8_t value;
  bool byteTaken;  // the receive buffer was read: the interrupt output may fall
};
UartRead ReadUartRegister(Uart8250& uart, int reg, const UartHostInputs& host);

// What a register write asks of the host side of the line.
struct UartWriteEffects {
  bool transmit = false;      // the value goes on the line
  bool lineSettings = false;  // line control or divisor written
  bool modemLines = false;    // DTR or RTS changed
};
// An absent UART takes writes without effect (the modem control latch
// still holds what was written).
UartWriteEffects WriteUartRegister(Uart8250& uart, int reg, std::uint8_t value, bool present);

// A byte has arrived at the receiver.
void ReceiveUartByte(Uart8250& uart, std::uint8_t byte);

}  // namespace plat::port_models
