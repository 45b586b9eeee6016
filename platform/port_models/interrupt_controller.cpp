// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_models/interrupt_controller.h"

namespace plat::port_models {
namespace {

// Turns changes of the interrupt lines into latched requests, picks the one to serve and keeps it
// in service until an end-of-interrupt write. Scans run from IRQ 0 up, so the lowest number has
// the highest priority. A caller asks PendingIrq first and hands its result, when not -1, to
// BeginService.
std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

}  // namespace

void SetInterruptLines(InterruptController8259& pic, std::uint8_t lines) {
  std::uint8_t rising = static_cast<std::uint8_t>(lines & ~pic.lines);
  // The OR latches new edges, the AND drops requests whose line has fallen: irr 10h with lines
  // going from 10h to 08h becomes 08h.
  pic.irr = static_cast<std::uint8_t>((pic.irr | rising) & lines);
  pic.lines = lines;
}

int PendingIrq(const InterruptController8259& pic, const InterruptVectors& vectors) {
  for (int irq = 0; irq < 8; ++irq) {
    // Tested before the request of the same number: isr 10h lets IRQ 0 to 3 through and holds back
    // 4 to 7.
    if (pic.isr & Bit(irq)) return -1;
    if ((pic.irr & Bit(irq)) && !(pic.imr & Bit(irq)) && vectors[irq + 8]) return irq;
  }
  return -1;
}

void BeginService(InterruptController8259& pic, int irq) {
  pic.irr = static_cast<std::uint8_t>(pic.irr & ~Bit(irq));
  pic.isr = static_cast<std::uint8_t>(pic.isr | Bit(irq));
}

bool WillBeServed(const InterruptController8259& pic, int irq, const InterruptVectors& vectors) {
  return !(pic.imr & Bit(irq)) && vectors[irq + 8] && ((pic.irr & Bit(irq)) || (pic.isr & Bit(irq)));
}

std::uint8_t ReadPicRegister(const InterruptController8259& pic, int reg) {
  return reg == 1 ? pic.imr : pic.irr;
}

void WritePicRegister(InterruptController8259& pic, int reg, std::uint8_t value) {
  if (reg == 1) {
    pic.imr = value;
    return;
  }
  if (value == 0x20) {  // non-specific end of interrupt: the highest priority in service
    for (int irq = 0; irq < 8; ++irq) {
      if (pic.isr & Bit(irq)) {
        pic.isr = static_cast<std::uint8_t>(pic.isr & ~Bit(irq));
        break;
      }
    }
  }
}

}  // namespace plat::port_models
