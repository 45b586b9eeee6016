// SPDX-License-Identifier: GPL-3.0-or-later
// The far side of the simulated PC's serial ports, and the backend
// functions the UART model calls.
#include "platform/sim/sim_uart.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/host.h"
#include "platform/port_models.h"
#include "platform/sim/sim.h"

namespace plat::sim {
namespace {

// Plays the far side of four serial lines from one static Peer that the test calls and the UART
// backend share. Scripted bytes and line changes wait in two queues keyed by virtual time;
// DeliverUntil merges them, handing bytes to the UART model and storing line states for
// UartModemInputs. Delivery is driven by the program's delays and by polls and halts of the UART
// model. UartHostReset must run first, since it hooks delivery into Delay.
struct Incoming {
  int com;
  std::uint8_t byte;
};
struct LineEvent {
  int com;
  std::uint8_t inputs;
};

constexpr std::uint8_t kLinesUp = 0xB0;  // CTS, DSR, DCD

struct Peer {
  std::vector<SerialByte> sent;
  std::multimap<std::int64_t, Incoming> incoming;   // by virtual time in us
  std::multimap<std::int64_t, LineEvent> lineEvents;
  // One byte time before zero, so a first byte scripted for time 0 is not pushed back.
  std::array<std::int64_t, 4> lastArrivalUs{{-kByteUs, -kByteUs, -kByteUs, -kByteUs}};
  std::array<bool, 4> present{{true, true, true, true}};
  std::array<std::uint8_t, 4> inputs{{kLinesUp, kLinesUp, kLinesUp, kLinesUp}};
  std::array<bool, 4> txBusy{};
  std::array<int, 4> echoDelayMs{{-1, -1, -1, -1}};
  std::array<int, 4> msrReads{};
  std::array<LineSetting, 4> lineSettings{};
  std::function<void(int)> testOnDelay;
  bool delivering = false;
  std::vector<PortRefusal> refusals;  // still to be told
};

Peer& UartPeer() {
  static Peer p;
  return p;
}

// Guards the com - 1 indexing in the test calls; backend functions such as UartTransmit index
// without it and rely on com being 1 to 4.
bool ValidCom(int com) { return com >= 1 && com <= 4; }

std::uint8_t Inputs(bool cts, bool dsr, bool dcd) {
  return static_cast<std::uint8_t>((cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (dcd ? 0x80 : 0));
}

// The next byte to reach COM com arrives no earlier than atUs and one byte
// time after the one before it.
void Schedule(int com, std::int64_t atUs, std::uint8_t byte) {
  Peer& p = UartPeer();
  // Two bytes scripted for 5 ms on an idle line arrive at 5000 and 6042 us.
  std::int64_t t = std::max(atUs, p.lastArrivalUs[com - 1] + kByteUs);
  p.lastArrivalUs[com - 1] = t;
  p.incoming.emplace(t, Incoming{com, byte});
}

// Applies, in time order, every byte and line change due by untilUs.
void DeliverUntil(std::int64_t untilUs) {
  Peer& p = UartPeer();
  // A call made while delivery is under way returns at once, leaving the queues to the outer loop.
  if (p.delivering) return;
  p.delivering = true;
  for (;;) {
    auto b = p.incoming.begin();
    auto l = p.lineEvents.begin();
    bool byteDue = b != p.incoming.end() && b->first <= untilUs;
    bool lineDue = l != p.lineEvents.end() && l->first <= untilUs;
    if (!byteDue && !lineDue) break;
    // On equal times the line change goes first, so the byte arrives with the new line state in
    // force.
    if (lineDue && (!byteDue || l->first <= b->first)) {
      p.inputs[l->second.com - 1] = l->second.inputs;
      p.lineEvents.erase(l);
    } else {
      Incoming in = b->second;
      p.incoming.erase(b);
      // Presence is checked on arrival, not when scripted: a byte due at an absent port is
      // dropped.
      if (p.present[in.com - 1]) UartReceive(in.com, in.byte, false);
    }
  }
  p.delivering = false;
}

// Gives the earliest time in either queue, or -1 when both are empty.
std::int64_t NextDueUs() {
  Peer& p = UartPeer();
  std::int64_t next = -1;
  if (!p.incoming.empty()) next = p.incoming.begin()->first;
  if (!p.lineEvents.empty() && (next < 0 || p.lineEvents.begin()->first < next))
    next = p.lineEvents.begin()->first;
  return next;
}

void OnProgramDelay(int ms) {
  // The test's hook runs first so that input it scripts for this wait is still delivered below.
  if (UartPeer().testOnDelay) UartPeer().testOnDelay(ms);
  // The clock still stands at the start of the wait here, so the end is worked out from the
  // length.
  DeliverUntil(NowUs() + static_cast<std::int64_t>(std::max(ms, 0)) * 1000);
}

}  // namespace

const std::vector<SerialByte>& SerialSent() { return UartPeer().sent; }

std::string SerialSentText(int com) {
  std::string s;
  for (const SerialByte& b : UartPeer().sent)
    if (b.com == com) s.push_back(static_cast<char>(b.byte));
  return s;
}

void ClearSerialSent() { UartPeer().sent.clear(); }

void SerialReceiveAt(std::int64_t atMs, const std::string& bytes, int com) {
  if (!ValidCom(com)) return;
  for (char c : bytes) Schedule(com, atMs * 1000, static_cast<std::uint8_t>(c));
}

void SerialReceive(const std::string& bytes, int com) {
  if (!ValidCom(com)) return;
  // Bytes already due go in first, to keep arrival order; the new ones then skip the queue and its
  // byte spacing.
  DeliverUntil(NowUs());
  if (!UartPeer().present[com - 1]) return;
  for (char c : bytes) UartReceive(com, static_cast<std::uint8_t>(c), false);
}

void SerialAutoEcho(int delayMs, int com) {
  if (ValidCom(com)) UartPeer().echoDelayMs[com - 1] = delayMs;
}

void SerialModemLines(int com, bool cts, bool dsr, bool dcd) {
  if (ValidCom(com)) UartPeer().inputs[com - 1] = Inputs(cts, dsr, dcd);
}

void SerialModemLinesAt(std::int64_t atMs, int com, bool cts, bool dsr, bool dcd) {
  if (ValidCom(com)) UartPeer().lineEvents.emplace(atMs * 1000, LineEvent{com, Inputs(cts, dsr, dcd)});
}

void SerialTransmitterBusy(int com, bool busy) {
  if (ValidCom(com)) UartPeer().txBusy[com - 1] = busy;
}

void SerialPresent(int com, bool present) {
  if (ValidCom(com)) UartPeer().present[com - 1] = present;
}

int ModemStatusReads(int com) { return ValidCom(com) ? UartPeer().msrReads[com - 1] : 0; }

LineSetting SerialLineSetting(int com) { return ValidCom(com) ? UartPeer().lineSettings[com - 1] : LineSetting{}; }

void DeliverSerialDue() { DeliverUntil(NowUs()); }

void PeerOnDelay(std::function<void(int ms)> handler) { UartPeer().testOnDelay = std::move(handler); }

void SerialRefusal(const PortRefusal& refusal) { UartPeer().refusals.push_back(refusal); }

}  // namespace plat::sim

namespace plat {

using sim::UartPeer;

bool UartPresent(int com) { return sim::ValidCom(com) && UartPeer().present[com - 1]; }

void UartTransmit(int com, std::uint8_t byte) {
  sim::Peer& p = UartPeer();
  p.sent.push_back({com, byte, sim::NowUs()});
  // Sending 'a' (61h) queues 41h. Going through Schedule, echoes of a burst come back one byte
  // time apart, and even a delay of 0 waits for the next delivery.
  if (int delay = p.echoDelayMs[com - 1]; delay >= 0 && byte >= 0x20 && byte < 0x7F) {
    std::uint8_t echo = byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 0x20) : byte;
    sim::Schedule(com, sim::NowUs() + static_cast<std::int64_t>(delay) * 1000, echo);
  }
}

bool UartTransmitterReady(int com) { return !UartPeer().txBusy[com - 1]; }

std::uint8_t UartModemInputs(int com) {
  ++UartPeer().msrReads[com - 1];
  return UartPeer().inputs[com - 1];
}

void UartLineSettings(int com, std::uint8_t lineControl, std::uint16_t divisor) {
  sim::LineSetting& s = UartPeer().lineSettings[com - 1];
  // The old count is read before the assignment replaces it, so writes goes up by one per call.
  s = {lineControl, divisor, s.writes + 1};
}

void UartHostPoll() { sim::DeliverUntil(sim::NowUs()); }

bool UartHostHalt(int maxMs) {
  // Virtual time runs on to the next byte or line change due, or maxMs.
  std::int64_t now = sim::NowUs();
  std::int64_t waitUs = static_cast<std::int64_t>(maxMs) * 1000;
  std::int64_t next = sim::NextDueUs();
  // An overdue event gives a wait of 0, not a negative one.
  if (next >= 0 && next - now < waitUs) waitUs = std::max<std::int64_t>(next - now, 0);
  // Delivers directly, without passing through Delay and the test's hook.
  if (waitUs == 0) {
    sim::DeliverUntil(now);
    return true;
  }
  // Rounded up to whole milliseconds: 1042 us becomes 2 ms, while rounding down would stop before
  // the byte is due. Delivery happens inside Delay, through OnProgramDelay.
  Delay(static_cast<int>((waitUs + 999) / 1000));
  return true;
}

void UartHostReset() {
  // Also drops the test's delay hook and untold refusals, so PeerOnDelay has to be called after
  // the reset.
  UartPeer() = sim::Peer{};
  sim::OnDelay(sim::OnProgramDelay);
}

// Hands out one refusal per call, oldest first, and a default PortRefusal once none are left.
PortRefusal TakePortRefusal() {
  std::vector<PortRefusal>& r = sim::UartPeer().refusals;
  if (r.empty()) return {};
  PortRefusal first = r.front();
  r.erase(r.begin());
  return first;
}

}  // namespace plat
