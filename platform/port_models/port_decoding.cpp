// SPDX-License-Identifier: GPL-3.0-or-later
// Which device answers at which I/O port, and at which IRQ: the one table
// of the board's addresses, and the port accesses that go through it.
#include <array>
#include <mutex>

#include "platform/port_models.h"
#include "platform/port_models/board.h"
#include "platform/ports.h"

namespace plat {
namespace port_models {
namespace {

// Maps a port number to a chip, a unit and a register, then runs the access on that chip's model
// under devices.mu. UART accesses branch off to UartIn and UartOut, which also ask or tell the
// host side of the line, outside the lock. Writes that can change what is pending end in
// ServiceInterrupts, called once the lock is released because it takes the same mutex itself.
constexpr std::array<std::uint16_t, 4> kComBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
// COM1 and COM3 share IRQ 4, COM2 and COM4 share IRQ 3, so two UARTs can hold one line high.
constexpr std::array<int, 4> kComIrq = {4, 3, 4, 3};

enum class Chip { kNone, kUart, kInterruptController, kSoundDsp, kParallelPort };

struct PortTarget {
  Chip chip = Chip::kNone;
  int unit = 0;  // which UART (0 for COM1) or parallel port (0 for LPT1)
  int reg = 0;   // the register: the port less the chip's base
};

// The sound card sits where it is set to (0: no card); a port that nothing
// decodes reads FFh and takes writes without effect.
PortTarget DecodePort(std::uint16_t port, std::uint16_t dspBase) {
  // Clearing the low three bits leaves the chip's base: 2FDh becomes 2F8h, which gives unit 1,
  // register 5.
  for (int i = 0; i < 4; ++i)
    if (kComBase[i] == (port & ~7u)) return {Chip::kUart, i, port & 7};
  if (port == 0x20 || port == 0x21) return {Chip::kInterruptController, 0, port - 0x20};
  // Tested after the UARTs and the interrupt controller, so those win where the card's range
  // overlaps them. The sum is an int and does not wrap for a base near FFFFh.
  if (dspBase != 0 && port >= dspBase && port < dspBase + 0x10) return {Chip::kSoundDsp, 0, port - dspBase};
  if (port == 0x378) return {Chip::kParallelPort, 0, 0};
  if (port == 0x278) return {Chip::kParallelPort, 1, 0};
  return {};
}

PortTarget Decode(std::uint16_t port) { return DecodePort(port, Devices().dspBase.load()); }

void Trace(DeviceState& state, std::uint16_t port, std::uint8_t value) {
  if (state.tracing) state.trace.push_back({port, value});
}

std::uint8_t UartIn(int com, int reg) {
  PortDevices& devices = Devices();
  UartHostInputs host;
  host.present = UartPresent(com);  // the host side opens at the first access
  // Only the register that shows an answer costs a query of the host; for the others the defaults
  // of UartHostInputs stand.
  if (host.present && reg == 6) host.modemInputs = UartModemInputs(com);
  if (host.present && reg == 5) host.transmitterReady = UartTransmitterReady(com);
  std::lock_guard<std::mutex> lock(devices.mu);
  const UartRead read = ReadUartRegister(devices.state.uart[com - 1], reg, host);
  // With the byte gone the UART's output falls, and a thread waiting in UartReceive has to wake to
  // see dataReady false.
  if (read.byteTaken) {
    UpdateInterruptLines(devices.state);
    devices.changed.notify_all();
  }
  return read.value;
}

void UartOut(int com, int reg, std::uint16_t port, std::uint8_t value) {
  PortDevices& devices = Devices();
  const bool present = UartPresent(com);
  UartWriteEffects effects;
  std::uint8_t lcr, mcr;
  std::uint16_t divisor;
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    Trace(devices.state, port, value);
    Uart8250& u = devices.state.uart[com - 1];
    effects = WriteUartRegister(u, reg, value, present);
    UpdateInterruptLines(devices.state);  // changes nothing unless the write changed the interrupt output
    // Copied while the lock is held, because the host calls below run without it.
    lcr = u.lcr;
    mcr = u.mcr;
    divisor = u.divisor;
  }
  // Bit 0 is DTR and bit 1 is RTS. Unlike the line settings, these are passed on even for an
  // absent UART.
  if (effects.modemLines) ApplyModemLines(com, (mcr & 0x01) != 0, (mcr & 0x02) != 0);
  if (effects.lineSettings && present) UartLineSettings(com, lcr, divisor);
  if (effects.transmit) UartTransmit(com, value);
  devices.changed.notify_all();
  ServiceInterrupts();
}

}  // namespace

// com must be 1 to 4, as it indexes the table directly.
int IrqOfCom(int com) { return kComIrq[com - 1]; }

// Rebuilds the lines from all four UARTs, so a shared line stays high while either UART asks: with
// COM1 and COM3 both asking the result is 10h, and it is still 10h after COM1's byte is read. The
// caller holds devices.mu.
void UpdateInterruptLines(DeviceState& state) {
  std::uint8_t lines = 0;
  for (int i = 0; i < 4; ++i)
    if (InterruptOutput(state.uart[i])) lines = static_cast<std::uint8_t>(lines | (1u << kComIrq[i]));
  SetInterruptLines(state.pic, lines);
}

}  // namespace port_models

using namespace port_models;

// Needs the exact base: 2F8h gives 2, but 2F9h gives 0 although it decodes to COM2.
int ComOfBase(std::uint16_t base) {
  for (int i = 0; i < 4; ++i)
    if (kComBase[i] == base) return i + 1;
  return 0;
}

void SetSoundCardBase(std::uint16_t base) {
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  devices.dspBase = base;
  // A reset answer still waiting at the old base must not turn up at the new one.
  devices.state.dsp.dataReady = false;
}

std::uint16_t SoundCardBase() { return Devices().dspBase.load(); }

std::uint8_t PortIn(std::uint16_t port) {
  // Skipped inside a handler, where this thread's depth is above 0.
  if (t_interruptDepth == 0) UartHostPoll();
  const PortTarget target = Decode(port);
  if (target.chip == Chip::kUart) return UartIn(target.unit + 1, target.reg);
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  DeviceState& state = devices.state;
  switch (target.chip) {
    case Chip::kInterruptController:
      return ReadPicRegister(state.pic, target.reg);
    case Chip::kSoundDsp:
      return ReadDspRegister(state.dsp, target.reg);
    case Chip::kParallelPort:
      return ReadParallelData(state.lpt[target.unit]);
    default:
      return 0xFF;  // nothing on the bus
  }
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  if (t_interruptDepth == 0) UartHostPoll();
  const PortTarget target = Decode(port);
  if (target.chip == Chip::kUart) {
    UartOut(target.unit + 1, target.reg, port, value);
    return;
  }
  PortDevices& devices = Devices();
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    DeviceState& state = devices.state;
    // Recorded before the switch, so a write to a port that nothing decodes is in the trace too.
    Trace(state, port, value);
    switch (target.chip) {
      case Chip::kInterruptController:
        WritePicRegister(state.pic, target.reg, value);
        break;
      case Chip::kSoundDsp:
        WriteDspRegister(state.dsp, target.reg, value);
        break;
      case Chip::kParallelPort:
        WriteParallelData(state.lpt[target.unit], value);
        break;
      default:
        break;
    }
  }
  // A new mask or an end of interrupt may let a held request through; sound and parallel port
  // writes touch no interrupt state.
  if (target.chip == Chip::kInterruptController) {
    devices.changed.notify_all();
    ServiceInterrupts();
  }
}

void TracePortWrites(bool on) {
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  devices.state.tracing = on;
}

std::vector<PortWrite> TakePortWrites() {
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  std::vector<PortWrite> out;
  // The swap leaves the record empty, so the next call returns only later writes; tracing stays on
  // or off as it was.
  out.swap(devices.state.trace);
  return out;
}

}  // namespace plat
