// SPDX-License-Identifier: GPL-3.0-or-later
// I/O ports and interrupts as the program's device code addresses them: the
// serial ports' 8250 UARTs, the 8259 interrupt controller at 20h/21h, the
// sound card's DSP and the parallel port's data register; the interrupt
// vectors and the interrupt flag.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// Maskable interrupts off and on, as CLI and STI: a flag, not a count.
// While they are off no interrupt handler runs; a request that comes
// meanwhile is served when they are enabled again.  Inside a handler the
// two act on the handler's own flag only.
void DisableInterrupts();
void EnableInterrupts();

// An interrupt vector holds the handler that runs when its interrupt is
// served (0: none installed).  Vectors 08h..0Fh belong to IRQ 0..7.
using InterruptHandler = void (*)();
InterruptHandler GetVector(int vector);
void SetVector(int vector, InterruptHandler handler);

// Waits, as HLT does, until an interrupt handler has run or maxMs
// milliseconds have passed; returns at once when a handler has run since
// the last Halt returned.  Loops that wait for what a handler brings call
// it instead of spinning.
void Halt(int maxMs);

// A serial port's device that refused what the program asked of it: its
// line settings (speed, format, break), or raising and lowering DTR and
// RTS.  A device that has no such lines at all (a pseudo-terminal) refuses
// nothing.  Each of the two is told once for a port; com is 0 when there
// is nothing (more) to tell.
struct PortRefusal {
  int com = 0;
  bool modemLines = false;  // DTR and RTS, else the line settings
  std::string device;       // the device file
  std::string reason;       // the system's reason
};
PortRefusal TakePortRefusal();

}  // namespace plat
