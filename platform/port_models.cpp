#include "platform/port_models.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/ports.h"

namespace plat {
namespace {

constexpr std::array<std::uint16_t, 4> kComBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<int, 4> kComIrq = {4, 3, 4, 3};

// The mask the BIOS leaves: the timer, keyboard, cascade and disk lines
// open, the serial and parallel ports' lines masked.
constexpr std::uint8_t kPowerOnMask = 0xB8;

struct Uart {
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
bool InterruptOutput(const Uart& u) { return (u.mcr & 0x08) && (u.ier & 0x01) && u.dataReady; }

struct Devices {
  std::array<Uart, 4> uart{};
  std::uint8_t imr = kPowerOnMask;  // 8259 mask
  std::uint8_t irr = 0;             // requested, not yet served
  std::uint8_t isr = 0;             // in service
  std::uint8_t lines = 0;           // interrupt lines high, by IRQ
  std::array<InterruptHandler, 256> vectors{};
  bool interruptsEnabled = true;  // the program's interrupt flag
  bool handlerRunning = false;
  bool abortWaits = false;
  std::uint64_t served = 0;
  std::uint16_t dspBase = 0;
  bool dspStuck = false;
  bool resetHigh = false;  // 1 written to the reset port
  bool dspDataReady = false;  // AAh waits at the read-data port
  std::array<std::uint8_t, 2> lptData{{0xFF, 0xFF}};  // 378h, 278h
  bool tracing = false;
  std::vector<PortWrite> trace;
};

// The devices are shared by the program's thread and the real backend's
// receive threads, which run the handler on the program's behalf.
struct Model {
  std::mutex mu;
  std::condition_variable changed;  // a byte was read, an interrupt ended, the flag or a mask changed
  Devices d;
};

Model& M() {
  static Model m;
  return m;
}

// Depth of handlers running on this thread; inside one the interrupt flag
// operations act on the handler's own flag.
thread_local int t_interruptDepth = 0;
thread_local bool t_handlerFlag = false;
thread_local std::uint64_t t_haltSeen = 0;

std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

// After any change of a UART: a rising interrupt line requests its IRQ, a
// line that falls before its request is served withdraws it.
void UpdateLines(Devices& d) {
  std::uint8_t lines = 0;
  for (int i = 0; i < 4; ++i)
    if (InterruptOutput(d.uart[i])) lines = static_cast<std::uint8_t>(lines | Bit(kComIrq[i]));
  std::uint8_t rising = static_cast<std::uint8_t>(lines & ~d.lines);
  d.irr = static_cast<std::uint8_t>((d.irr | rising) & lines);
  d.lines = lines;
}

// The IRQ the 8259 would serve now, or -1: the highest-priority request
// that is unmasked and has a handler, unless an interrupt of the same or a
// higher priority is still in service.
int PendingIrq(const Devices& d) {
  for (int irq = 0; irq < 8; ++irq) {
    if (d.isr & Bit(irq)) return -1;
    if ((d.irr & Bit(irq)) && !(d.imr & Bit(irq)) && d.vectors[irq + 8]) return irq;
  }
  return -1;
}

// Serves the requests that can be served now, each by running its handler
// on the calling thread; nothing nests inside a handler.
void ServiceInterrupts() {
  if (t_interruptDepth > 0) return;
  Model& m = M();
  for (;;) {
    InterruptHandler handler;
    {
      std::lock_guard<std::mutex> lock(m.mu);
      Devices& d = m.d;
      if (!d.interruptsEnabled || d.handlerRunning) return;
      int irq = PendingIrq(d);
      if (irq < 0) return;
      d.irr = static_cast<std::uint8_t>(d.irr & ~Bit(irq));
      d.isr = static_cast<std::uint8_t>(d.isr | Bit(irq));
      d.handlerRunning = true;
      handler = d.vectors[irq + 8];
    }
    ++t_interruptDepth;
    t_handlerFlag = false;  // the processor enters a handler with interrupts off
    handler();
    --t_interruptDepth;
    {
      std::lock_guard<std::mutex> lock(m.mu);
      m.d.handlerRunning = false;
      ++m.d.served;
    }
    m.changed.notify_all();
  }
}

void Trace(Devices& d, std::uint16_t port, std::uint8_t value) {
  if (d.tracing) d.trace.push_back({port, value});
}

std::uint8_t UartRead(Model& m, Uart& u, int reg, bool present, std::uint8_t inputs, bool txReady) {
  if (reg == 4) return u.mcr;  // the latch answers even without a UART behind it
  if (!present) return 0xFF;
  const bool dlab = (u.lcr & 0x80) != 0;
  switch (reg) {
    case 0: {
      if (dlab) return static_cast<std::uint8_t>(u.divisor & 0xFF);
      u.dataReady = false;
      UpdateLines(m.d);
      m.changed.notify_all();
      return u.rbr;
    }
    case 1:
      return dlab ? static_cast<std::uint8_t>(u.divisor >> 8) : u.ier;
    case 2:
      return (u.ier & 0x01) && u.dataReady ? 0x04 : 0x01;
    case 3:
      return u.lcr;
    case 5: {
      auto v = static_cast<std::uint8_t>((u.dataReady ? 0x01 : 0) | (u.overrun ? 0x02 : 0) | (txReady ? 0x60 : 0));
      u.overrun = false;
      return v;
    }
    case 6: {
      std::uint8_t delta = 0;
      if (u.inputsRead) {
        std::uint8_t changed = static_cast<std::uint8_t>(inputs ^ u.lastInputs);
        if (changed & 0x10) delta |= 0x01;
        if (changed & 0x20) delta |= 0x02;
        if ((u.lastInputs & 0x40) && !(inputs & 0x40)) delta |= 0x04;
        if (changed & 0x80) delta |= 0x08;
      }
      u.lastInputs = inputs;
      u.inputsRead = true;
      return static_cast<std::uint8_t>(inputs | delta);
    }
    default:
      return u.scratch;
  }
}

}  // namespace

void SetSoundCardBase(std::uint16_t base) {
  std::lock_guard<std::mutex> lock(M().mu);
  M().d.dspBase = base;
  M().d.dspDataReady = false;
}
std::uint16_t SoundCardBase() {
  std::lock_guard<std::mutex> lock(M().mu);
  return M().d.dspBase;
}
void SetDspStuck(bool stuck) {
  std::lock_guard<std::mutex> lock(M().mu);
  M().d.dspStuck = stuck;
}

int ComOfBase(std::uint16_t base) {
  for (int i = 0; i < 4; ++i)
    if (kComBase[i] == base) return i + 1;
  return 0;
}

std::uint8_t PortIn(std::uint16_t port) {
  if (t_interruptDepth == 0) UartHostPoll();
  Model& m = M();
  if (int com = ComOfBase(static_cast<std::uint16_t>(port & ~7u)); com != 0) {
    const int reg = port & 7;
    const bool present = UartPresent(com);  // the host side opens at the first access
    std::uint8_t inputs = 0;
    bool txReady = true;
    if (present && reg == 6) inputs = UartModemInputs(com);
    if (present && reg == 5) txReady = UartTransmitterReady(com);
    std::lock_guard<std::mutex> lock(m.mu);
    return UartRead(m, m.d.uart[com - 1], reg, present, inputs, txReady);
  }
  std::lock_guard<std::mutex> lock(m.mu);
  Devices& d = m.d;
  if (port == 0x21) return d.imr;
  if (port == 0x20) return d.irr;  // the request register, as after reset
  if (d.dspBase != 0 && port >= d.dspBase && port < d.dspBase + 0x10) {
    switch (port - d.dspBase) {
      case 0x0A:  // read data
        if (d.dspDataReady) {
          d.dspDataReady = false;
          return 0xAA;
        }
        return 0x00;
      case 0x0C:  // write status: bit 7 set while busy
        return d.dspStuck ? 0xFF : 0x7F;
      case 0x0E:  // read-buffer status
        return d.dspDataReady ? 0xFF : 0x7F;
      default:
        return 0xFF;
    }
  }
  if (port == 0x378) return d.lptData[0];
  if (port == 0x278) return d.lptData[1];
  return 0xFF;  // nothing on the bus
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  if (t_interruptDepth == 0) UartHostPoll();
  Model& m = M();
  if (int com = ComOfBase(static_cast<std::uint16_t>(port & ~7u)); com != 0) {
    const int reg = port & 7;
    const bool present = UartPresent(com);
    bool transmit = false, settings = false, lines = false;
    std::uint8_t lcr, mcr;
    std::uint16_t divisor;
    {
      std::lock_guard<std::mutex> lock(m.mu);
      Trace(m.d, port, value);
      Uart& u = m.d.uart[com - 1];
      const bool dlab = (u.lcr & 0x80) != 0;
      switch (reg) {
        case 0:
          if (dlab) {
            u.divisor = static_cast<std::uint16_t>((u.divisor & 0xFF00) | value);
            settings = true;
          } else {
            transmit = present;
          }
          break;
        case 1:
          if (dlab) {
            u.divisor = static_cast<std::uint16_t>((u.divisor & 0x00FF) | (value << 8));
            settings = true;
          } else {
            u.ier = static_cast<std::uint8_t>(value & 0x0F);
            UpdateLines(m.d);
          }
          break;
        case 3:
          u.lcr = value;
          settings = true;
          break;
        case 4: {
          std::uint8_t old = u.mcr;
          u.mcr = static_cast<std::uint8_t>(value & 0x1F);
          lines = ((old ^ u.mcr) & 0x03) != 0;
          UpdateLines(m.d);
          break;
        }
        case 7:
          u.scratch = value;
          break;
        default:
          break;  // the 8250 has no FIFO control; line and modem status are read-only
      }
      lcr = u.lcr;
      mcr = u.mcr;
      divisor = u.divisor;
    }
    if (lines) ApplyModemLines(com, (mcr & 0x01) != 0, (mcr & 0x02) != 0);
    if (settings && present) UartLineSettings(com, lcr, divisor);
    if (transmit) UartTransmit(com, value);
    m.changed.notify_all();
    ServiceInterrupts();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m.mu);
    Devices& d = m.d;
    Trace(d, port, value);
    if (port == 0x20) {
      if (value == 0x20) {  // non-specific end of interrupt: the highest priority in service
        for (int irq = 0; irq < 8; ++irq) {
          if (d.isr & Bit(irq)) {
            d.isr = static_cast<std::uint8_t>(d.isr & ~Bit(irq));
            break;
          }
        }
      }
    } else if (port == 0x21) {
      d.imr = value;
    } else if (d.dspBase != 0 && port == d.dspBase + 6) {
      // The reset handshake: 1 then 0 leaves AAh at the read-data port.
      if (value & 1) {
        d.resetHigh = true;
        d.dspDataReady = false;
      } else if (d.resetHigh) {
        d.resetHigh = false;
        d.dspDataReady = !d.dspStuck;
      }
    } else if (port == 0x378) {
      d.lptData[0] = value;
    } else if (port == 0x278) {
      d.lptData[1] = value;
    }
  }
  if (port == 0x20 || port == 0x21) {
    m.changed.notify_all();
    ServiceInterrupts();
  }
}

void DisableInterrupts() {
  if (t_interruptDepth > 0) {
    t_handlerFlag = false;
    return;
  }
  UartHostPoll();
  Model& m = M();
  std::unique_lock<std::mutex> lock(m.mu);
  // A handler that a receive thread is running finishes first, as the
  // program would not run on until it had returned.
  m.changed.wait(lock, [&] { return !m.d.handlerRunning; });
  m.d.interruptsEnabled = false;
}

void EnableInterrupts() {
  if (t_interruptDepth > 0) {
    t_handlerFlag = true;
    return;
  }
  Model& m = M();
  {
    std::lock_guard<std::mutex> lock(m.mu);
    m.d.interruptsEnabled = true;
  }
  m.changed.notify_all();
  ServiceInterrupts();  // a request that came while they were off
  UartHostPoll();
}

InterruptHandler GetVector(int vector) {
  std::lock_guard<std::mutex> lock(M().mu);
  return M().d.vectors[static_cast<std::size_t>(vector & 0xFF)];
}

void SetVector(int vector, InterruptHandler handler) {
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().d.vectors[static_cast<std::size_t>(vector & 0xFF)] = handler;
  }
  M().changed.notify_all();
  ServiceInterrupts();
}

void Halt(int maxMs) {
  Model& m = M();
  {
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.d.served != t_haltSeen || maxMs <= 0) {
      t_haltSeen = m.d.served;
      return;
    }
  }
  if (!UartHostHalt(maxMs)) {
    std::unique_lock<std::mutex> lock(m.mu);
    const std::uint64_t seen = t_haltSeen;
    m.changed.wait_for(lock, std::chrono::milliseconds(maxMs),
                       [&] { return m.d.served != seen || m.d.abortWaits; });
  }
  std::lock_guard<std::mutex> lock(m.mu);
  t_haltSeen = m.d.served;
}

void UartReceive(int com, std::uint8_t byte, bool waitTaken) {
  if (com < 1 || com > 4) return;
  Model& m = M();
  const int irq = kComIrq[com - 1];
  {
    std::lock_guard<std::mutex> lock(m.mu);
    Uart& u = m.d.uart[com - 1];
    if (u.dataReady) u.overrun = true;  // the byte before it is lost
    u.rbr = byte;
    u.dataReady = true;
    UpdateLines(m.d);
  }
  ServiceInterrupts();
  if (!waitTaken) return;
  std::unique_lock<std::mutex> lock(m.mu);
  for (;;) {
    Devices& d = m.d;
    if (!d.uart[com - 1].dataReady || d.abortWaits) return;
    const bool willBeServed = !(d.imr & Bit(irq)) && d.vectors[irq + 8] &&
                              ((d.irr & Bit(irq)) || (d.isr & Bit(irq)));
    if (!willBeServed) return;  // nobody takes it: the next byte will overrun it
    if (d.interruptsEnabled && !d.handlerRunning && PendingIrq(d) >= 0) {
      lock.unlock();
      ServiceInterrupts();
      lock.lock();
      continue;
    }
    m.changed.wait(lock);
  }
}

void UartAbortWaits(bool on) {
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().d.abortWaits = on;
  }
  M().changed.notify_all();
}

std::uint64_t InterruptsServed() {
  std::lock_guard<std::mutex> lock(M().mu);
  return M().d.served;
}

void TracePortWrites(bool on) {
  std::lock_guard<std::mutex> lock(M().mu);
  M().d.tracing = on;
}

std::vector<PortWrite> TakePortWrites() {
  std::lock_guard<std::mutex> lock(M().mu);
  std::vector<PortWrite> out;
  out.swap(M().d.trace);
  return out;
}

void ResetPorts() {
  {
    std::lock_guard<std::mutex> lock(M().mu);
    M().d = Devices{};
  }
  M().changed.notify_all();
  UartHostReset();
}

}  // namespace plat
