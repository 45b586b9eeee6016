// I/O ports and interrupts: the modem control lines of the serial ports,
// the sound card's DSP and the parallel port's data register, as the
// program's device code addresses them.
#pragma once
#include <cstdint>

namespace plat {

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

// Maskable interrupts off and on (the serial receive handler waits while
// they are off).
void DisableInterrupts();
void EnableInterrupts();

}  // namespace plat
