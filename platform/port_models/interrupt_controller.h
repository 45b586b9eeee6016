// SPDX-License-Identifier: GPL-3.0-or-later
// The 8259 interrupt controller at ports 20h/21h: port 21h is the mask
// register (bit n masks IRQ n), a write of 20h to port 20h ends the
// interrupt in service, a read of port 20h gives the request register (as
// after reset).  Requests are edge triggered: an IRQ is requested when its
// line rises and withdrawn when the line falls before it is served.  An
// IRQ is served when the processor's interrupts are enabled, the IRQ is
// unmasked, no interrupt of the same or a higher priority is in service,
// and its vector holds a handler.
// The registers only: the caller holds the lock of the port devices
// (platform/port_models/board.h).
#pragma once
#include <array>
#include <cstdint>

#include "platform/ports.h"

namespace plat::port_models {

// The mask the BIOS leaves: the timer, keyboard, cascade and disk lines
// open, the serial and parallel ports' lines masked.
constexpr std::uint8_t kPowerOnMask = 0xB8;

using InterruptVectors = std::array<InterruptHandler, 256>;

struct InterruptController8259 {
  std::uint8_t imr = kPowerOnMask;  // mask
  std::uint8_t irr = 0;             // requested, not yet served
  std::uint8_t isr = 0;             // in service
  std::uint8_t lines = 0;           // interrupt lines high, by IRQ
};

// The interrupt lines now high, by IRQ.
void SetInterruptLines(InterruptController8259& pic, std::uint8_t lines);

// The IRQ the 8259 would serve now, or -1: the highest-priority request
// that is unmasked and has a handler, unless an interrupt of the same or a
// higher priority is still in service.
int PendingIrq(const InterruptController8259& pic, const InterruptVectors& vectors);
// The processor takes the interrupt of irq: from requested to in service.
void BeginService(InterruptController8259& pic, int irq);
// A request of irq is pending or in service, unmasked, with a handler: it
// is going to be served.
bool WillBeServed(const InterruptController8259& pic, int irq, const InterruptVectors& vectors);

// reg 0: port 20h, reg 1: port 21h.
std::uint8_t ReadPicRegister(const InterruptController8259& pic, int reg);
void WritePicRegister(InterruptController8259& pic, int reg, std::uint8_t value);

}  // namespace plat::port_models
