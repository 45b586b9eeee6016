// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sim/sim.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/gameport.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/keyer.h"
#include "platform/mouse.h"
#include "platform/port_models.h"
#include "platform/host_links.h"
#include "platform/random.h"
#include "platform/sound.h"
#include "platform/video.h"

namespace plat::sim {
namespace {

// Runs the platform functions on virtual time, with scripted input in place of devices. A test
// schedules input by millisecond, Add files it in the script, and ApplyDue passes on what is due
// to the keyboard, the mouse, the switches or the inboxes. During a run time advances only in
// WaitInput, which jumps to the next event or to its limit, and in Delay. Tones, keyer calls,
// modem lines and host writes are recorded with their virtual time for the test to read. One
// Machine holds this state, and Reset replaces it.
struct Scripted {
  enum Kind { Key, Mouse, Switches, Break, Wake, WinkeyerBytes, ServerRequest } kind;
  // For Key these are the character and the scan code; Mouse uses a for the buttons and Switches
  // uses it for the value.
  std::uint8_t a = 0, b = 0;
  int col = 0, row = 0;
  std::string text = {};
};

// Reset assigns a new Machine, so these initial values are the power-on state, and the script and
// the handlers go with the old one.
struct Machine {
  std::int64_t nowUs = 0;
  std::int64_t todStartUs = 10LL * 3600 * 1000000;  // time of day at nowUs == 0
  // A multimap keeps entries of equal time in the order they were added; TypeAt relies on this, as
  // it gives all its characters one time.
  std::multimap<std::int64_t, Scripted> script;      // by virtual time in us
  std::vector<ToneEvent> tones;
  bool speakerSine = false;
  std::vector<BandEvent> bands;
  SoundReport soundStatus;
  SoundReport soundNotice;
  std::uint8_t switches = 15;
  std::function<bool()> onIdle;
  std::function<void(int)> onDelay;
  int waits = 0;
  bool gathered = false;  // input applied outside a wait since the last wait ended
  bool keyerInstalled = false;
  std::uint8_t keyerAnswer = 0;
  std::string keyerInfo;
  bool keyerTimedOut = false;
  std::vector<KeyerWait> keyerWaits;  // of the next 06h calls, in order
  KeyerWait keyerWait = KeyerWait::kNone;
  std::vector<KeyerCall> keyerCalls;
  std::vector<LineChange> lineChanges;
  HostLinkStatus hostLinks;
  std::string winkeyerInbox;
  std::vector<HostWrite> winkeyerWrites;
  std::deque<std::string> serverRequests;
  std::vector<HostWrite> serverReplies;
  // -1 lies before any virtual time, so the first PumpInput starts a fresh count.
  std::int64_t pumpedAtUs = -1;  // virtual time of the last PumpInput
  int pumpsThen = 0;             // how many since then
};

// A program still running after this much virtual time is taken as stuck.
constexpr std::int64_t kVirtualTimeLimitUs = 6LL * 3600 * 1000000;
// A program that gathers input this often without virtual time moving on
// (without a wait) is spinning: stuck too.
constexpr int kPumpsWithoutTimeLimit = 1000000;

Machine& SimMachine() {
  static Machine m;
  return m;
}

void Apply(const Scripted& s) {
  switch (s.kind) {
    case Scripted::Key:
      PushKey(s.a, s.b);
      break;
    case Scripted::Mouse:
      PushMouse(s.a, s.col, s.row);
      break;
    case Scripted::Switches:
      SimMachine().switches = s.a;
      break;
    case Scripted::Break:
      SignalBreak();
      break;
    // Nothing to deliver: being due is enough, since ApplyDue then returns true and the wait ends.
    case Scripted::Wake:
      break;
    case Scripted::WinkeyerBytes:
      SimMachine().winkeyerInbox += s.text;
      break;
    case Scripted::ServerRequest:
      SimMachine().serverRequests.push_back(s.text);
      break;
  }
}

// Applies every scripted event due by now; true if any was.
bool ApplyDue() {
  Machine& m = SimMachine();
  bool any = false;
  while (!m.script.empty() && m.script.begin()->first <= m.nowUs) {
    // A copy, because the erase destroys the map's own entry before Apply uses it.
    Scripted s = m.script.begin()->second;
    m.script.erase(m.script.begin());
    Apply(s);
    any = true;
  }
  // Called even when no event was due, since a true result counts as input too.
  if (AdvanceMouse()) any = true;
  // Stays set until a wait ends, so input picked up by PumpInput or TakeWinkeyerBytes between two
  // waits still ends the next one.
  if (any) m.gathered = true;
  return any;
}

void Add(std::int64_t atMs, Scripted s) {
  // A time already past is raised to now: with nowUs at 5000000, an event for 2000 ms is filed at
  // 5000000.
  SimMachine().script.emplace(std::max(atMs * 1000, SimMachine().nowUs), s);
}

}  // namespace

void Reset() {
  SimMachine() = Machine{};
  ResetVideo();
  ResetConsole();
  ResetKeyboard();
  ResetMouse();
  ResetPorts();
  // Gives the same random numbers after each reset.
  SeedRandom(1);
}

void SetKeyer(bool installed, std::uint8_t answerTo06, const std::string& info) {
  SimMachine().keyerInstalled = installed;
  SimMachine().keyerAnswer = answerTo06;
  SimMachine().keyerInfo = info;
}
void SetKeyerTimedOut(bool timedOut) { SimMachine().keyerTimedOut = timedOut; }
void SetKeyerWaits(const std::vector<KeyerWait>& waits) {
  // Stored back to front, so that pop_back in CallKeyerDriver yields them in the caller's order.
  SimMachine().keyerWaits.assign(waits.rbegin(), waits.rend());
}

void SetHostLinks(const HostLinkStatus& status) { SimMachine().hostLinks = status; }
void WinkeyerBytesAt(std::int64_t atMs, const std::string& bytes) {
  Scripted s{Scripted::WinkeyerBytes};
  s.text = bytes;
  Add(atMs, s);
}
void ServerRequestAt(std::int64_t atMs, const std::string& datagram) {
  Scripted s{Scripted::ServerRequest};
  s.text = datagram;
  Add(atMs, s);
}
const std::vector<HostWrite>& WinkeyerWrites() { return SimMachine().winkeyerWrites; }
const std::vector<HostWrite>& ServerReplies() { return SimMachine().serverReplies; }

void SetSoundStatus(const SoundReport& report) { SimMachine().soundStatus = report; }
void SetSoundNotice(const SoundReport& report) { SimMachine().soundNotice = report; }
const std::vector<KeyerCall>& KeyerCalls() { return SimMachine().keyerCalls; }
const std::vector<LineChange>& LineChanges() { return SimMachine().lineChanges; }

std::int64_t NowUs() { return SimMachine().nowUs; }

void SetTimeOfDay(int hours, int minutes, int seconds, int hundredths) {
  std::int64_t tod = ((static_cast<std::int64_t>(hours) * 60 + minutes) * 60 + seconds) * 1000000 +
                     hundredths * 10000;
  // Kept as the time of day at virtual time 0, so it can be negative: setting 00:00:02 after 5 s
  // stores -3 s, and TimeOfDay adds the 5 s back.
  SimMachine().todStartUs = tod - SimMachine().nowUs;
}

void KeyAt(std::int64_t atMs, std::uint8_t ch, std::uint8_t scan) {
  Add(atMs, {Scripted::Key, ch, scan});
}
void TypeAt(std::int64_t atMs, const std::string& bytes) {
  for (char c : bytes) {
    auto ch = static_cast<std::uint8_t>(c);
    KeyAt(atMs, ch, ch == 0x0D ? 0x1C : 0);
  }
}
void ExtendedAt(std::int64_t atMs, std::uint8_t scan) { KeyAt(atMs, 0, scan); }
void MouseAt(std::int64_t atMs, std::uint8_t buttons, int col, int row) {
  Add(atMs, {Scripted::Mouse, buttons, 0, col, row});
}
void SwitchesAt(std::int64_t atMs, std::uint8_t value) { Add(atMs, {Scripted::Switches, value}); }
void BreakAt(std::int64_t atMs) { Add(atMs, {Scripted::Break}); }
void WakeAt(std::int64_t atMs) { Add(atMs, {Scripted::Wake}); }

std::int64_t NowMsForScript() { return SimMachine().nowUs / 1000; }

void Type(const std::string& bytes) { TypeAt(NowMsForScript(), bytes); }
void Extended(std::uint8_t scan) { ExtendedAt(NowMsForScript(), scan); }
void Mouse(std::uint8_t buttons, int col, int row) { MouseAt(NowMsForScript(), buttons, col, row); }
void Click(int col, int row, std::uint8_t buttons) {
  std::int64_t t = NowMsForScript();
  MouseAt(t, buttons, col, row);
  // The release is due 50 ms after the press, so the program sees it only once virtual time has
  // moved that far.
  MouseAt(t + 50, 0, col, row);
}

// The handler runs when WaitInput finds nothing scripted before its limit. To have the script
// looked at again it must return true and leave an event in it.
void OnIdle(std::function<bool()> handler) { SimMachine().onIdle = std::move(handler); }
void OnDelay(std::function<void(int)> handler) { SimMachine().onDelay = std::move(handler); }
int WaitCount() { return SimMachine().waits; }

// The reference stays bound to the machine's own vector: later tones appear in it, and ClearTones
// or Reset empties it.
const std::vector<ToneEvent>& Tones() { return SimMachine().tones; }
const std::vector<BandEvent>& BandEvents() { return SimMachine().bands; }
void ClearTones() { SimMachine().tones.clear(); }
bool SpeakerSine() { return SimMachine().speakerSine; }
std::uint8_t Switches() { return SimMachine().switches; }

std::string ScreenRow(int row) {
  std::string s;
  // Rows count from 1 and a cell takes two bytes; with 80 columns row 2 starts at byte 160.
  const std::uint8_t* v = ActiveVideo() + 2 * (row - 1) * kScreenCols;
  for (int i = 0; i < kScreenCols; ++i) s.push_back(static_cast<char>(v[2 * i]));
  return s;
}
std::uint8_t CharAt(int col, int row) {
  return ActiveVideo()[2 * ((row - 1) * kScreenCols + col - 1)];
}
std::uint8_t AttrAt(int col, int row) {
  // The attribute follows its character: for column 3 of row 1 they are bytes 5 and 4.
  return ActiveVideo()[2 * ((row - 1) * kScreenCols + col - 1) + 1];
}

}  // namespace plat::sim

namespace plat {

using sim::SimMachine;

void PumpInput() {
  sim::Machine& m = SimMachine();
  // The count restarts when nowUs has changed since the last call, so only polling at a standing
  // time adds up to Stalled.
  if (m.pumpedAtUs != m.nowUs) {
    m.pumpedAtUs = m.nowUs;
    m.pumpsThen = 0;
  } else if (++m.pumpsThen > sim::kPumpsWithoutTimeLimit) {
    throw sim::Stalled{m.nowUs};
  }
  sim::ApplyDue();
  // Comes after ApplyDue, so that a scripted break due now is already signalled.
  CheckBreak();
}

void WaitInput(int timeoutMs) {
  sim::Machine& m = SimMachine();
  ++m.waits;
  CheckBreak();
  // As on the real terminal: input applied since the last wait, which the
  // program may not have looked at yet, ends this wait at once.
  auto done = [&m] {
    m.gathered = false;
    CheckBreak();
  };
  // Saved first, because ApplyDue may set the flag itself.
  bool gathered = m.gathered;
  // ApplyDue stands on the left so that due events are applied even when the flag alone would end
  // the wait.
  if (sim::ApplyDue() || gathered) return done();
  if (m.nowUs > sim::kVirtualTimeLimitUs) throw sim::Stalled{m.nowUs};
  // A negative timeout means no limit, kept as -1. With nowUs at 2000000 and 250 ms the limit is
  // 2250000: an event at 2100000 ends the wait there, one at 2300000 stays in the script.
  std::int64_t limit = timeoutMs < 0 ? -1 : m.nowUs + static_cast<std::int64_t>(timeoutMs) * 1000;
  for (;;) {
    if (!m.script.empty()) {
      std::int64_t next = m.script.begin()->first;
      if (limit < 0 || next <= limit) {
        m.nowUs = next;
        sim::ApplyDue();
        return done();
      }
    }
    // Nothing scripted before the limit: the test may add input now.
    if (m.onIdle && m.onIdle() && !m.script.empty()) continue;
    // With a limit the wait runs out and time moves there; without one nothing is left that could
    // end it, so it throws.
    if (limit >= 0) {
      m.nowUs = limit;
      // Catches events that the idle handler added while returning false, if they are due by the
      // limit.
      sim::ApplyDue();
      return done();
    }
    throw sim::Stalled{m.nowUs};
  }
}

void Present() {}

void TimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths) {
  constexpr std::int64_t kDayUs = 24LL * 3600 * 1000000;
  // Adding a day before the second % keeps the result within one day even for a negative sum, as %
  // keeps the sign of its left side: -3 s gives 23:59:57.
  std::int64_t tod = ((SimMachine().todStartUs + SimMachine().nowUs) % kDayUs + kDayUs) % kDayUs;
  // In hundredths a minute is 6000 and an hour 360000: 3723040 splits into 10:20:30.40.
  std::int64_t cs = tod / 10000;
  hundredths = static_cast<int>(cs % 100);
  seconds = static_cast<int>(cs / 100 % 60);
  minutes = static_cast<int>(cs / 6000 % 60);
  hours = static_cast<int>(cs / 360000);
}

std::int64_t MonotonicMs() { return SimMachine().nowUs / 1000; }

void Delay(int ms) {
  if (SimMachine().nowUs > sim::kVirtualTimeLimitUs) throw sim::Stalled{SimMachine().nowUs};
  // Runs before time moves, so the handler still sees the start of the delay. It is called for 0
  // ms too.
  if (SimMachine().onDelay) SimMachine().onDelay(ms);
  // No event is applied here; what falls due during the delay waits for the next ApplyDue.
  if (ms > 0) SimMachine().nowUs += static_cast<std::int64_t>(ms) * 1000;
}

// Throws instead of ending the process, once the hooks have run, so control goes to whoever
// catches sim::Exit.
[[noreturn]] void Terminate(int code) {
  RunTerminateHooks();
  throw sim::Exit{code};
}

void SetSpeakerSine(bool sine) { SimMachine().speakerSine = sine; }
void SpeakerOn(int hz) { SimMachine().tones.push_back({sim::ToneEvent::SpeakerOn, SimMachine().nowUs, hz}); }
void SpeakerOff() { SimMachine().tones.push_back({sim::ToneEvent::SpeakerOff, SimMachine().nowUs, 0}); }
void SineOn(int hz) { SimMachine().tones.push_back({sim::ToneEvent::SineOn, SimMachine().nowUs, hz}); }
void SineOff() { SimMachine().tones.push_back({sim::ToneEvent::SineOff, SimMachine().nowUs, 0}); }
// Records the conditions only; the other three arguments are ignored.
void BandOn(const audio::BandConditions& c, int, audio::Wave, std::uint64_t) {
  SimMachine().bands.push_back(sim::BandEvent{true, SimMachine().nowUs, c});
}
void BandOff() { SimMachine().bands.push_back(sim::BandEvent{false, SimMachine().nowUs, {}}); }
SoundReport SoundStatus() { return SimMachine().soundStatus; }

HostLinkStatus HostLinks() { return SimMachine().hostLinks; }
bool HostTrafficWaiting() {
  // Lets a polling loop find traffic due now without a wait in between.
  sim::ApplyDue();
  return !SimMachine().winkeyerInbox.empty() || !SimMachine().serverRequests.empty();
}
std::string TakeWinkeyerBytes(std::size_t max) {
  sim::ApplyDue();
  std::string& inbox = SimMachine().winkeyerInbox;
  // substr stops at the end, so 3 waiting bytes with a max of 8 give 3, and just those are erased.
  std::string out = inbox.substr(0, max);
  inbox.erase(0, out.size());
  return out;
}
void WriteWinkeyer(std::string_view bytes) {
  SimMachine().winkeyerWrites.push_back({std::string(bytes), SimMachine().nowUs});
}
std::optional<std::string> TakeServerRequest() {
  sim::ApplyDue();
  auto& requests = SimMachine().serverRequests;
  if (requests.empty()) return std::nullopt;
  // Moved out before pop_front destroys the entry.
  std::string r = std::move(requests.front());
  requests.pop_front();
  return r;
}
void ReplyToServerRequest(std::string_view text) {
  SimMachine().serverReplies.push_back({std::string(text), SimMachine().nowUs});
}
// The exchange leaves a default report behind, so a notice is handed out once, while SoundStatus
// keeps giving its report.
SoundReport TakeSoundNotice() { return std::exchange(SimMachine().soundNotice, SoundReport{}); }

// CallKeyerDriver puts this segment in es and FarByte compares against it; no real memory is read.
constexpr std::uint16_t kKeyerTextSegment = 0x9000;

void CallKeyerDriver(Registers& r) {
  if (r.ah() != kKeyerMultiplexId) return;
  sim::Machine& m = SimMachine();
  // Recorded even when no keyer is installed; in that case the registers are left as they came.
  m.keyerCalls.push_back({r.al(), r.dl(), m.nowUs});
  // Cleared at each keyer call, so LastKeyerWait tells of the latest one only.
  m.keyerWait = KeyerWait::kNone;
  if (!m.keyerInstalled) return;
  switch (r.al()) {
    case kKeyerInstallationCheck: r.setAl(0xFF); break;
    case kKeyerInformationText:
      r.es = kKeyerTextSegment;
      r.bx = 0;
      break;
    case kKeyerSendCharacter:
      // The standing time-out comes before the queued waits and uses none of them up.
      if (m.keyerTimedOut) {
        m.keyerWait = KeyerWait::kTimedOut;
      } else if (!m.keyerWaits.empty()) {
        m.keyerWait = m.keyerWaits.back();
        m.keyerWaits.pop_back();
      }
      // A character that was not sent for one of these three reasons returns 80h; after any other
      // wait the scripted answer is returned.
      r.setAl(m.keyerWait == KeyerWait::kTimedOut || m.keyerWait == KeyerWait::kAbandoned ||
                      m.keyerWait == KeyerWait::kCannotKey
                  ? 0x80
                  : m.keyerAnswer);
      break;
    default: break;
  }
}

KeyerWait LastKeyerWait() { return SimMachine().keyerWait; }
bool KeyerTimedOut() {
  return SimMachine().keyerWait == KeyerWait::kTimedOut || SimMachine().keyerWait == KeyerWait::kAbandoned;
}

std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset) {
  const std::string& t = SimMachine().keyerInfo;
  // Past the end the text reads as 0, like a C string: "AB" gives 41h, 42h, then 0.
  if (segment == kKeyerTextSegment && offset < t.size()) return static_cast<std::uint8_t>(t[offset]);
  return 0;
}

void ApplyModemLines(int com, bool dtr, bool rts) {
  SimMachine().lineChanges.push_back({com, dtr, rts, SimMachine().nowUs});
}

std::uint8_t GamePortSwitches() {
  // A switch change scripted for now counts in this read, with no wait needed before it.
  sim::ApplyDue();
  return SimMachine().switches;
}

}  // namespace plat
