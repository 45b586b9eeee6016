// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_models/uart_8250.h"

namespace plat::port_models {

// Models the registers of one 8250 on the Uart8250 passed in; what is left for the caller to do is
// reported back in UartWriteEffects or byteTaken. ReceiveUartByte sets dataReady and a read of the
// receive buffer clears it. InterruptOutput follows dataReady while OUT2 and the received-data
// enable are both set.
bool InterruptOutput(const Uart8250& u) { return (u.mcr & 0x08) && (u.ier & 0x01) && u.dataReady; }

UartRead ReadUartRegister(Uart8250& u, int reg, const UartHostInputs& host) {
  if (reg == 4) return {u.mcr, false};  // the latch answers even without a UART behind it
  if (!host.present) return {0xFF, false};
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0:
      // The divisor hides the receive buffer here, so a waiting byte stays unread.
      if (dlab) return {static_cast<std::uint8_t>(u.divisor & 0xFF), false};
      u.dataReady = false;
      return {u.rbr, true};
    case 1:
      return {dlab ? static_cast<std::uint8_t>(u.divisor >> 8) : u.ier, false};
    case 2:
      // Ignores OUT2, so 04h can be read while InterruptOutput is false.
      return {static_cast<std::uint8_t>((u.ier & 0x01) && u.dataReady ? 0x04 : 0x01), false};
    case 3:
      return {u.lcr, false};
    case 5: {
      auto v = static_cast<std::uint8_t>((u.dataReady ? 0x01 : 0) | (u.overrun ? 0x02 : 0) |
                                         (host.transmitterReady ? 0x60 : 0));
      // Reading the status clears overrun but not dataReady: 63h is followed by 61h.
      u.overrun = false;
      return {v, false};
    }
    case 6: {
      const std::uint8_t inputs = host.modemInputs;
      std::uint8_t delta = 0;
      // The first read has nothing to compare with and shows no change bits. Later, inputs going
      // from 10h to 30h return 32h.
      if (u.inputsRead) {
        std::uint8_t changed = static_cast<std::uint8_t>(inputs ^ u.lastInputs);
        if (changed & 0x10) delta |= 0x01;
        if (changed & 0x20) delta |= 0x02;
        // RI counts only when it falls; its rise sets no change bit.
        if ((u.lastInputs & 0x40) && !(inputs & 0x40)) delta |= 0x04;
        if (changed & 0x80) delta |= 0x08;
      }
      u.lastInputs = inputs;
      u.inputsRead = true;
      return {static_cast<std::uint8_t>(inputs | delta), false};
    }
    default:
      return {u.scratch, false};
  }
}

UartWriteEffects WriteUartRegister(Uart8250& u, int reg, std::uint8_t value, bool present) {
  UartWriteEffects effects;
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0:
      if (dlab) {
        // Each half is reported on its own, so the host side also gets the divisor between the two
        // writes.
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
        effects.lineSettings = true;
      } else {
        effects.transmit = present;
      }
      break;
    case 1:
      if (dlab) {
        u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
        effects.lineSettings = true;
      } else {
        u.ier = static_cast<std::uint8_t>(value & 0x0F);
      }
      break;
    case 3:
      u.lcr = value;
      effects.lineSettings = true;
      break;
    case 4: {
      std::uint8_t old = u.mcr;
      u.mcr = static_cast<std::uint8_t>(value & 0x1F);
      // Setting OUT2 alone, 00h to 08h, leaves this false.
      effects.modemLines = ((old ^ u.mcr) & 0x03) != 0;
      break;
    }
    case 7:
      u.scratch = value;
      break;
    default:
      break;  // the 8250 has no FIFO control; line and modem status are read-only
  }
  return effects;
}

void ReceiveUartByte(Uart8250& u, std::uint8_t byte) {
  if (u.dataReady) u.overrun = true;  // the byte before it is lost
  u.rbr = byte;
  u.dataReady = true;
}

}  // namespace plat::port_models
