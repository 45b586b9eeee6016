// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/serial_port.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyboard.h"

SerialDriverState SerialState;
SerialStallNotes SerialStalls;

namespace {

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

// UART registers, as offsets from the base port.
constexpr int kData = 0, kInterruptEnable = 1, kLineControl = 3, kModemControl = 4, kLineStatus = 5,
              kModemStatus = 6;

std::uint16_t Reg(int offset) { return static_cast<std::uint16_t>(SerialState.base + offset); }

std::string PortName() {
  for (int n = 1; n <= 4; ++n)
    if (ComBase[n] == SerialState.base) return "COM" + std::to_string(n);
  return "The serial port";
}

// One step of a wait of SerialWrite for CTS or the transmitter.  False when
// the byte is to be dropped: the time is up, or Escape is waiting.
bool WaitToSend(std::int64_t start, int limitMs, const char* stall) {
  bool escape = EscapeKeyWaiting();
  if (!escape && plat::MonotonicMs() - start < limitMs) {
    plat::Halt(kSerialWaitStepMs);
    return true;
  }
  if (!SerialStalls.write)
    SerialNotice(PortName() + (escape ? ": sending abandoned; bytes dropped." : stall));
  SerialStalls.write = true;
  return false;
}

}  // namespace

void ResetSerialState() {
  SerialState.portOpen = false;
  SerialState.head = 0;
  SerialState.tail = 0;
  SerialState.count = 0;
  SerialState.xoffReceived = false;
  SerialStalls = SerialStallNotes{};
}

bool SerialOpen(int com, std::uint16_t baud) {
  if (com < 1 || com > 4) return true;
  if (SerialState.portOpen) SerialClose();
  SerialState.base = ComBase[com];
  SerialState.irq = ComIrq[com];
  const int vector = SerialState.irq + 8;

  SerialState.savedLineControl = plat::PortIn(Reg(kLineControl));
  plat::PortOut(Reg(kLineControl), 0x03);  // 8 data bits, no parity, 1 stop bit

  SerialState.savedVector = plat::GetVector(vector);
  plat::SetVector(vector, ReceiveInterrupt);

  plat::DisableInterrupts();
  plat::PortOut(Reg(kLineControl), static_cast<std::uint8_t>(plat::PortIn(Reg(kLineControl)) & 0x7F));
  (void)plat::PortIn(Reg(kLineStatus));
  (void)plat::PortIn(Reg(kData));
  std::uint8_t mask = plat::PortIn(kPicMask);
  SerialState.savedInterruptMask = mask;
  plat::PortOut(kPicMask, static_cast<std::uint8_t>(mask & ~(1u << SerialState.irq)));
  SerialState.savedInterruptEnable = plat::PortIn(Reg(kInterruptEnable));
  plat::PortOut(Reg(kInterruptEnable), 0x01);  // interrupt on received data only
  plat::PortOut(Reg(kModemControl), static_cast<std::uint8_t>(plat::PortIn(Reg(kModemControl)) | 0x08));
  plat::EnableInterrupts();

  auto lineControl = static_cast<std::uint8_t>(plat::PortIn(Reg(kLineControl)) | 0x80);
  plat::PortOut(Reg(kLineControl), lineControl);
  std::uint32_t divisor = baud != 0 ? 115200u / baud : 0u;
  plat::PortOut(Reg(kData), static_cast<std::uint8_t>(divisor & 0xFF));
  plat::PortOut(Reg(kInterruptEnable), static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
  plat::PortOut(Reg(kLineControl), static_cast<std::uint8_t>(lineControl & 0x7F));

  SerialState.portOpen = true;
  SerialStalls = SerialStallNotes{};
  return true;
}

void SerialClose() {
  if (!SerialState.portOpen) return;
  plat::DisableInterrupts();
  plat::PortOut(Reg(kInterruptEnable), static_cast<std::uint8_t>(SerialState.savedInterruptEnable));
  plat::PortOut(Reg(kLineControl), static_cast<std::uint8_t>(SerialState.savedLineControl));
  plat::PortOut(kPicMask, static_cast<std::uint8_t>(SerialState.savedInterruptMask));
  plat::EnableInterrupts();
  plat::SetVector(SerialState.irq + 8, SerialState.savedVector);
  SerialState.portOpen = false;
}

bool SerialAvailable() { return SerialState.count != 0; }

std::uint8_t SerialRead() {
  std::uint8_t b = SerialState.receiveRing[SerialState.tail];
  SerialState.tail = SerialState.tail >= kRingLastSlot ? 0 : static_cast<std::uint16_t>(SerialState.tail + 1);
  --SerialState.count;
  return b;
}

void ReceiveInterrupt() {
  plat::EnableInterrupts();  // the clock and the keyboard are served meanwhile
  std::uint8_t b = plat::PortIn(Reg(kData));
  if (SerialState.count == kRingCapacity) {
    // Full: the byte is dropped.
  } else if (b == kXoff) {
    SerialState.xoffReceived = true;
  } else if (b == kXon) {
    SerialState.xoffReceived = false;
  } else {
    SerialState.xoffReceived = false;
    SerialState.receiveRing[SerialState.head] = b;
    SerialState.head = SerialState.head >= kRingLastSlot ? 0 : static_cast<std::uint16_t>(SerialState.head + 1);
    ++SerialState.count;
  }
  plat::DisableInterrupts();
  plat::PortOut(kPicCommand, kEndOfInterrupt);
}

bool CarrierSeen() {
  for (int i = 0; i < 500; ++i)
    if (plat::PortIn(Reg(kModemStatus)) & 0x80) return true;
  return false;
}

// The waits for CTS and the transmitter give up after kSerialWriteTimeoutMs
// or at Escape and drop the byte; while that stall lasts, later bytes are
// dropped at once unless the line takes them.  The XOFF pause has no time
// limit (the peer may hold it as long as it keeps DCD up), but Escape ends
// it and the byte goes out.
void SerialWrite(std::uint8_t b) {
  if (!SerialState.portOpen) return;
  plat::PortOut(Reg(kModemControl), 0x0B);  // DTR, RTS and OUT2
  const std::int64_t start = plat::MonotonicMs();
  const int limit = SerialStalls.write ? 0 : kSerialWriteTimeoutMs;
  while (!(plat::PortIn(Reg(kModemStatus)) & 0x10))
    if (!WaitToSend(start, limit, ": no CTS; bytes dropped.")) return;
  while (!(plat::PortIn(Reg(kLineStatus)) & 0x20))
    if (!WaitToSend(start, limit, ": transmitter stuck; bytes dropped.")) return;
  bool pauseEnded = false;
  while (SerialState.xoffReceived && CarrierSeen()) {
    if (EscapeKeyWaiting()) {
      if (!SerialStalls.write) SerialNotice(PortName() + ": XOFF pause ended by Escape.");
      SerialStalls.write = true;
      pauseEnded = true;
      break;
    }
    plat::Halt(kSerialWaitStepMs);
  }
  plat::DisableInterrupts();
  plat::PortOut(Reg(kData), b);
  plat::EnableInterrupts();
  if (!pauseEnded) SerialStalls.write = false;
}

bool EscapeKeyWaiting() {
  if (!plat::KeyPressed()) return false;
  // The key queue has no look-ahead: every waiting key is taken and put
  // back in the same order.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> keys;
  bool escape = false;
  while (plat::KeyPressed()) {
    std::uint8_t ch = plat::ReadKey();
    std::uint8_t scan = ch == 0 ? plat::ReadKey() : 0;
    if (ch == 0x1B) escape = true;
    keys.emplace_back(ch, scan);
  }
  for (auto [ch, scan] : keys) plat::PushKey(ch, scan);
  return escape;
}

void SerialNotice(std::string_view text) {
  if (plat::WhereX() != 1) plat::WriteLn();
  plat::WriteWrapped(text);
  plat::WriteLn();
}
