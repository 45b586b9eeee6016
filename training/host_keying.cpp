// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/host_keying.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/morse_table.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/host_links.h"
#include "platform/keyboard.h"
#include "screen/screen.h"
#include "training/keyer_server_protocol.h"
#include "training/winkeyer_protocol.h"

MarkTiming TimingFor(int wpm, int weightPercent, int ratioPercent, int farnsworthWpm, int compensationMs,
                     bool contestSpacing) {
  wpm = std::clamp(wpm, 1, 99);
  const double dot = 1200.0 / wpm;
  const double dash = 3.0 * dot * ratioPercent / 50.0;
  // The weighting moves the edge between a mark and its gap; the
  // compensation lengthens the mark at the gap's cost; the element keeps
  // its period.
  const double shift = std::clamp(dot * (weightPercent - 50) / 50.0 + compensationMs, -dot + 1.0, dot - 1.0);
  double characterGap = 3.0 * dot;  // from the end of the last mark
  double wordGap = 7.0 * dot - (contestSpacing ? dot : 0.0);
  if (farnsworthWpm > 0 && farnsworthWpm < wpm) {
    // The word PARIS has 31 dots of elements and 19 of gaps between its
    // characters and after it: those 19 are stretched for the slower speed.
    const double stretched = (60.0 * wpm - 37.2 * farnsworthWpm) / (wpm * farnsworthWpm) * 1000.0;
    characterGap = 3.0 * stretched / 19.0;
    wordGap = 7.0 * stretched / 19.0 - (contestSpacing ? characterGap / 3.0 : 0.0);
  }
  MarkTiming t;
  t.dotMs = static_cast<int>(std::lround(dot + shift));
  t.dashMs = static_cast<int>(std::lround(dash + shift));
  t.gapMs = static_cast<int>(std::lround(dot - shift));
  t.characterGapMs = std::max(0, static_cast<int>(std::lround(characterGap - (dot - shift))));
  t.wordGapMs = std::max(0, static_cast<int>(std::lround(wordGap - characterGap)));
  return t;
}

namespace {

WinkeyerState Winkeyer;
ServerState Server;
bool WinkeyerBusy = false;  // keying what the WinKeyer's buffer held
bool EscapeStop = false;    // an Escape from the keyboard ended the keying

enum class Source { kWinkeyer, kServer };

// The longest a key immediate holds the key down.
constexpr int kTuneLimitMs = 60000;

int PotWpm() { return std::clamp(static_cast<int>(std::lround(1200.0 / std::max<int>(1, Settings.dotMs))), 5, 99); }

void SendWinkeyerStatus() {
  if (!Winkeyer.open) return;
  const std::uint8_t status = WinkeyerStatus(Winkeyer, WinkeyerBusy);
  if (status == Winkeyer.lastStatus) return;
  Winkeyer.lastStatus = status;
  plat::WriteWinkeyer(std::string(1, static_cast<char>(status)));
}

void DropEverything() {
  Winkeyer.buffer.clear();
  Winkeyer.bufferBytes = 0;
  Winkeyer.tune = false;
  EndWinkeyerBuffer(Winkeyer);
  Server.queue.clear();
  Server.tuneSeconds = 0;
}

// Takes what has come on both links and answers it.  The WinKeyer's bytes
// are all taken at once, as the chip takes them: its commands act at once
// even behind text, and text past a full buffer is lost (the host is told
// XOFF before).  While keying, an Escape from the keyboard ends it and
// drops what both links still hold.
// Returns true when it stopped with more perhaps waiting.
bool Pump(bool keying = true) {
  // A bounded number of rounds: a host that writes without pause still
  // leaves the keying (and the command loop) its turn.
  bool more = true;
  for (int round = 0; round < 8; ++round) {
    const std::string in = plat::TakeWinkeyerBytes(512);
    if (in.empty()) {
      more = false;
      break;
    }
    std::string reply;
    for (char c : in) WinkeyerTake(Winkeyer, static_cast<std::uint8_t>(c), WinkeyerBusy, PotWpm(), reply);
    if (!reply.empty()) plat::WriteWinkeyer(reply);
  }
  bool moreRequests = true;
  for (int n = 0; n < 64; ++n) {
    std::optional<std::string> request = plat::TakeServerRequest();
    if (!request) {
      moreRequests = false;
      break;
    }
    ServerTake(Server, *request);
  }
  // A text with nothing in it is answered at once: no transmission for it.
  while (!Server.queue.empty() && Server.queue.front().text.empty()) {
    if (!Server.queue.front().reply.empty()) plat::ReplyToServerRequest(Server.queue.front().reply);
    Server.queue.pop_front();
  }
  if (keying && plat::EscapeWaiting()) {
    plat::DropKeysThrough(0x1B, 0);
    EscapeStop = true;
    DropEverything();
  }
  SendWinkeyerStatus();
  return more || moreRequests;
}

// The character being keyed for source is to stop now.
bool Stopped(Source source) {
  Pump();
  if (EscapeStop) return true;
  return source == Source::kWinkeyer ? Winkeyer.cleared : Server.aborted;
}

bool WinkeyerHasWork() { return (!Winkeyer.buffer.empty() && !Winkeyer.paused) || Winkeyer.tune; }
bool ServerHasWork() { return !Server.queue.empty() || Server.tuneSeconds > 0; }

// The elements of a byte of host text: the program's Morse table, and the
// signs a logging program sends by the keyer's own bytes for them.
const char* HostElements(std::uint8_t ch) {
  switch (ch) {
    case '+': case '<': case '*': return ".-.-.";   // AR
    case '>': return "...-.-";                       // SK
    case '[': return ".-...";                        // AS
    case ']': return "-.--.";                        // KN
    case '\\': return "-..-.";                       // DN
    default: break;
  }
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch + 0x20);
  return MorseTable(ch);
}

// Keys elements at the timing, checking before each one whether to stop;
// false when stopped.
bool KeyElements(const std::string& elements, const MarkTiming& t, Source source) {
  for (char e : elements) {
    if (Stopped(source)) return false;
    SendMark(e == '-' ? t.dashMs : t.dotMs, t.gapMs);
  }
  if (Stopped(source)) return false;
  plat::Delay(t.characterGapMs);
  return true;
}

// Keys one byte of host text; false when stopped before its end.  Devices
// that key whole characters (the controller, the keyer daemon) get it whole.
bool KeyText(std::uint8_t ch, const MarkTiming& t, Source source) {
  if (!DeviceKeysElements()) {
    if (Stopped(source)) return false;
    SendMorse(ch);
    return true;
  }
  if (ch == ' ') {
    if (Stopped(source)) return false;
    plat::Delay(t.wordGapMs);
    return true;
  }
  if (ch == '|') {  // the keyer's half-dot gap
    plat::Delay(t.gapMs / 2);
    return true;
  }
  const char* elements = HostElements(ch);
  return elements == nullptr || KeyElements(elements, t, source);
}

// Holds the key down for ms (or until the source stops it), waiting for
// the links meanwhile.
void HoldKeyDown(int ms, Source source) {
  KeyDown(true);
  const std::int64_t end = plat::MonotonicMs() + ms;
  while (!Stopped(source)) {
    const std::int64_t left = end - plat::MonotonicMs();
    if (left <= 0) break;
    plat::Delay(static_cast<int>(std::min<std::int64_t>(left, 20)));
  }
  KeyDown(false);
}

void Echo(std::uint8_t ch, Source source) {
  plat::WriteChar(ch);
  if (source == Source::kWinkeyer && (Winkeyer.params.mode & kWinkeyerSerialEcho))
    plat::WriteWinkeyer(std::string(1, static_cast<char>(ch)));
}

MarkTiming WinkeyerTiming() {
  const WinkeyerParams& p = Winkeyer.params;
  return TimingFor(WinkeyerWpm(Winkeyer, PotWpm()), p.weight, p.ratio, p.farnsworth, p.keyCompMs,
                   (p.mode & kWinkeyerContestSpacing) != 0);
}

void KeyWinkeyerItem(const WinkeyerItem& item) {
  const MarkTiming t = WinkeyerTiming();
  switch (item.kind) {
    case WinkeyerItem::kChar:
      if (KeyText(item.a, t, Source::kWinkeyer)) Echo(item.a, Source::kWinkeyer);
      break;
    case WinkeyerItem::kMerge: {
      // Two letters as one sign: no gap between them but an element's.
      const char* a = HostElements(item.a);
      const char* b = HostElements(item.b);
      if (!DeviceKeysElements()) {
        SendMorse(item.a);
        SendMorse(item.b);
      } else if (!KeyElements(std::string(a ? a : "") + (b ? b : ""), t, Source::kWinkeyer)) {
        break;
      }
      Echo(item.a, Source::kWinkeyer);
      Echo(item.b, Source::kWinkeyer);
      break;
    }
    case WinkeyerItem::kKeyDown:
      if (DeviceKeysElements()) HoldKeyDown(item.a * 1000, Source::kWinkeyer);
      break;
    case WinkeyerItem::kWait: {
      const std::int64_t end = plat::MonotonicMs() + item.a * 1000;
      while (!Stopped(Source::kWinkeyer) && plat::MonotonicMs() < end)
        plat::Delay(static_cast<int>(std::min<std::int64_t>(end - plat::MonotonicMs(), 20)));
      break;
    }
    default:
      break;  // speed changes took effect as the item was taken; PTT is keyed around the text anyway
  }
}

void KeyServerMessage(const ServerMessage& m) {
  const ServerParams& p = Server.params;
  const MarkTiming base = TimingFor(p.wpm, ServerWeightPercent(p.weight), 50, 0, 0, false);
  const std::int16_t tone = Settings.toneHz;
  if (p.toneHz >= 50) Settings.toneHz = static_cast<std::int16_t>(std::min(p.toneHz, 10000));
  int wpm = p.wpm;
  MarkTiming t = base;
  bool whole = true;
  for (char c : m.text) {
    const auto ch = static_cast<std::uint8_t>(c);
    // "+" and "-" in a text make the rest of it 2 words per minute faster
    // or slower.
    if (ch == '+' || ch == '-') {
      wpm = std::clamp(wpm + (ch == '+' ? 2 : -2), 4, 60);
      t = TimingFor(wpm, ServerWeightPercent(p.weight), 50, 0, 0, false);
      continue;
    }
    if (!KeyText(ch, t, Source::kServer)) {
      whole = false;
      break;
    }
    Echo(ch, Source::kServer);
  }
  Settings.toneHz = tone;
  if (whole && !m.reply.empty()) plat::ReplyToServerRequest(m.reply);
}

// Waits up to ms for more to key, serving the links; true when more came.
bool MoreWithin(int ms) {
  const std::int64_t end = plat::MonotonicMs() + ms;
  for (;;) {
    Pump();
    if (EscapeStop) return false;
    if (WinkeyerHasWork() || ServerHasWork()) return true;
    const std::int64_t left = end - plat::MonotonicMs();
    if (left <= 0) return false;
    plat::WaitInput(static_cast<int>(left));
  }
}

void KeyTransmission() {
  EnterSendPane();
  plat::WriteLn();
  BeginTransmission();
  bool first = true;
  for (;;) {
    Pump();
    Winkeyer.cleared = false;
    Server.aborted = false;
    if (EscapeStop) break;
    if (Winkeyer.tune) {
      // Key immediate: down until the host lets it up, or for a minute at
      // the most, so that a logging program that went away does not leave
      // the transmitter keyed.
      if (DeviceKeysElements()) {
        KeyDown(true);
        const std::int64_t end = plat::MonotonicMs() + kTuneLimitMs;
        for (std::int64_t left = kTuneLimitMs; Winkeyer.tune && !EscapeStop && left > 0;
             left = end - plat::MonotonicMs()) {
          plat::WaitInput(static_cast<int>(left));
          Pump();
        }
        KeyDown(false);
      }
      Winkeyer.tune = false;
      continue;
    }
    if (!Winkeyer.buffer.empty() && !Winkeyer.paused) {
      if (first) plat::Delay(Winkeyer.params.leadMs);
      first = false;
      WinkeyerBusy = true;
      SendWinkeyerStatus();
      KeyWinkeyerItem(TakeWinkeyerItem(Winkeyer));
      continue;
    }
    if (WinkeyerBusy) {
      WinkeyerBusy = false;
      EndWinkeyerBuffer(Winkeyer);
      SendWinkeyerStatus();
    }
    if (Server.tuneSeconds > 0) {
      const int seconds = std::exchange(Server.tuneSeconds, 0);
      if (DeviceKeysElements()) HoldKeyDown(seconds * 1000, Source::kServer);
      continue;
    }
    if (!Server.queue.empty()) {
      if (first) plat::Delay(Server.params.txDelayMs);
      first = false;
      ServerMessage m = std::move(Server.queue.front());
      Server.queue.pop_front();
      KeyServerMessage(m);
      continue;
    }
    // Nothing more: the PTT tail, unless more comes meanwhile.
    if (!MoreWithin(Winkeyer.params.tailMs)) break;
  }
  WinkeyerBusy = false;
  EndTransmission();
  SendWinkeyerStatus();
  EnterCommandPane();
}

}  // namespace

bool ServeHostLinks() {
  const plat::HostLinkStatus links = plat::HostLinks();
  if (links.winkeyerPath.empty() && links.serverAddress.empty()) return false;
  EscapeStop = false;
  const bool more = Pump(false);
  if (!WinkeyerHasWork() && !ServerHasWork()) return more;  // the rest at the next pass
  KeyTransmission();
  return true;
}

void ResetHostKeying() {
  ResetWinkeyer(Winkeyer);
  ResetServer(Server);
  WinkeyerBusy = false;
  EscapeStop = false;
}
