#include "platform/port_models.h"

#include <array>

#include "platform/ports.h"

namespace plat {
namespace {

constexpr std::array<std::uint16_t, 4> kComBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct Ports {
  std::array<std::uint8_t, 4> mcr{};  // modem control register per COM port
  std::uint16_t dspBase = 0;
  bool dspStuck = false;
  bool resetHigh = false;     // 1 written to the reset port
  bool dataReady = false;     // AAh waits at the read-data port
  std::array<std::uint8_t, 2> lptData{{0xFF, 0xFF}};  // 378h, 278h
  int interruptsOff = 0;
};

Ports& P() {
  static Ports p;
  return p;
}

}  // namespace

void SetSoundCardBase(std::uint16_t base) {
  P().dspBase = base;
  P().dataReady = false;
}
std::uint16_t SoundCardBase() { return P().dspBase; }
void SetDspStuck(bool stuck) { P().dspStuck = stuck; }

int ComOfBase(std::uint16_t base) {
  for (int i = 0; i < 4; ++i)
    if (kComBase[i] == base) return i + 1;
  return 0;
}

std::uint8_t PortIn(std::uint16_t port) {
  Ports& p = P();
  if (int com = ComOfBase(static_cast<std::uint16_t>(port & ~7u)); com != 0) {
    if ((port & 7) == 4) return p.mcr[com - 1];
    return 0xFF;  // the rest of the UART belongs to the serial driver
  }
  if (p.dspBase != 0 && port >= p.dspBase && port < p.dspBase + 0x10) {
    switch (port - p.dspBase) {
      case 0x0A:  // read data
        if (p.dataReady) {
          p.dataReady = false;
          return 0xAA;
        }
        return 0x00;
      case 0x0C:  // write status: bit 7 set while busy
        return p.dspStuck ? 0xFF : 0x7F;
      case 0x0E:  // read-buffer status
        return p.dataReady ? 0xFF : 0x7F;
      default:
        return 0xFF;
    }
  }
  if (port == 0x378) return p.lptData[0];
  if (port == 0x278) return p.lptData[1];
  return 0xFF;  // nothing on the bus
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  Ports& p = P();
  if (int com = ComOfBase(static_cast<std::uint16_t>(port & ~7u)); com != 0) {
    if ((port & 7) == 4) {
      std::uint8_t old = p.mcr[com - 1];
      p.mcr[com - 1] = value;
      if ((old ^ value) & 0x03) ApplyModemLines(com, (value & 1) != 0, (value & 2) != 0);
    }
    return;
  }
  if (p.dspBase != 0 && port == p.dspBase + 6) {
    // The reset handshake: 1 then 0 leaves AAh at the read-data port.
    if (value & 1) {
      p.resetHigh = true;
      p.dataReady = false;
    } else if (p.resetHigh) {
      p.resetHigh = false;
      p.dataReady = !p.dspStuck;
    }
    return;
  }
  if (port == 0x378) p.lptData[0] = value;
  if (port == 0x278) p.lptData[1] = value;
}

void DisableInterrupts() { ++P().interruptsOff; }
void EnableInterrupts() {
  if (P().interruptsOff > 0) --P().interruptsOff;
}

void ResetPorts() { P() = Ports{}; }

}  // namespace plat
