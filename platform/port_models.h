// The devices behind the I/O ports, modelled the same way for every
// backend: the modem control register of each serial port, a sound card's
// DSP at a chosen base, and the parallel ports' data registers.  What
// reaches the host (the DTR and RTS lines of a real tty) goes through the
// backend's ApplyModemLines.
#pragma once
#include <cstdint>

namespace plat {

// Where the sound-card probe finds a DSP: 0x220, 0x240, 0x260, or 0 for none.
void SetSoundCardBase(std::uint16_t base);
std::uint16_t SoundCardBase();

// Makes the DSP stop taking bytes (busy for ever), as a card that hangs.
void SetDspStuck(bool stuck);

// COM number (1..4) of a UART base port, 0 if none.
int ComOfBase(std::uint16_t base);

// Backend: the lines of COM com as the modem control register now sets them.
void ApplyModemLines(int com, bool dtr, bool rts);

void ResetPorts();

}  // namespace plat
