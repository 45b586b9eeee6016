// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's devices behind the ports and the multiplex interrupt:
// where the sound-card probe finds a card, and the keyer driver, which is a
// client of a keyer daemon speaking the cwdaemon protocol over UDP.  The
// serial ports' ttys are in uart.cpp.

#include "platform/linux/devices.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/keyer.h"
#include "platform/linux/printer_backend.h"
#include "platform/linux/uart.h"
#include "platform/port_models.h"
#include "platform/sound.h"

namespace plat {
namespace {

// ---- keyer daemon ----------------------------------------------------------
//
// Every text the daemon keys is preceded by a reply request (ESC h and a
// token); the daemon answers "h" and the token once it has keyed the text,
// at the end of its last element.  Before each character it keeps the gap
// after the one before (3 dots, 4.5 after a space).  From the answers the
// driver learns the daemon's dot, so that a wait lasts about as long as the
// character takes at the daemon's own speed: an answer lost on UDP then
// costs no more than one more character's time, and a daemon that has gone
// is noticed within a few characters.

// A character given to the daemon whose answer has not come yet.
struct Outstanding {
  unsigned token = 0;
  int halfDots = 0;       // its elements and the gaps inside it
  std::int64_t sentMs = 0;
};

struct Keyer {
  bool configured = false;
  bool disabled = false;
  int fd = -1;
  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  std::string description;  // shown as the driver's information text
  unsigned token = 0;
  KeyerWait wait = KeyerWait::kNone;
  std::array<std::uint8_t, 128> text{};  // the information text, ended by "$"
  // What the answers have shown: the daemon's dot (0 until one answer has
  // shown it), the time of the last answer and the gap the daemon keeps
  // after what it keyed last; the characters still unanswered, oldest first.
  int dotMs = 0;
  std::int64_t lastAnswerMs = -1;
  int gapHalfDots = 0;
  std::deque<Outstanding> outstanding;
  // The daemon is taken as gone: the probe at a transmission's start was
  // not answered (or Escape ended it), or it stopped answering; how.
  bool silent = false;
  KeyerWait silentWait = KeyerWait::kTimedOut;
};

Keyer& KeyerDaemon() {
  static Keyer k;
  return k;
}

// ZELTRAN_KEYER as main was given it: kept when the connection is closed.
std::optional<std::string>& KeyerSetting() {
  static std::optional<std::string> setting;
  return setting;
}

constexpr std::uint16_t kKeyerTextSegment = 0x9000;

// The daemon's slowest speed is 4 wpm (a 300 ms dot); the installation
// check's space takes 2.5 dots there (750 ms), and the check allows twice
// that for a slow network or a busy machine.
constexpr int kSlowestDotMs = 300;
constexpr int kCheckTimeoutMs = 1500;
// A character's answer may come this much after its time, for the network
// and the daemon's scheduling; never more than the character itself takes.
constexpr int kAnswerMarginMs = 40;
// A daemon that has answered nothing for this long while two characters or
// more wait for their answers has gone.
constexpr int kGoneAfterMs = 500;
// The step of every wait: the keyboard is looked at this often.
constexpr int kWaitStepMs = 20;
// An Escape gives the character this long to be keyed and answered (a run
// stopped with Escape ends cleanly after it) before the wait is abandoned.
constexpr int kEscapeGraceMs = 300;

// The time in half dots the daemon takes for a byte it keys, from the
// start of its first element to the end of its last; 0 for bytes it does
// not key (it gives no answer for them).
int KeyedHalfDots(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 0x20);
  static constexpr std::array<std::uint8_t, 26> kLetters = {5, 9, 11, 7, 1, 9, 9, 7, 3, 13, 9, 9, 7,
                                                             5, 11, 11, 13, 7, 5, 3, 7, 9, 9, 11, 13, 11};
  static constexpr std::array<std::uint8_t, 10> kDigits = {19, 17, 15, 13, 11, 9, 11, 13, 15, 17};
  if (ch >= 'A' && ch <= 'Z') return 2 * kLetters[ch - 'A'];
  if (ch >= '0' && ch <= '9') return 2 * kDigits[ch - '0'];
  switch (ch) {
    case ' ': return 5;
    case '!': case '&': return 22;                       // SN, AS
    case '*': case '/': case '=': return 26;             // AR
    case '"': case '(': case '<': case '?': return 30;   // KN, SK
    case '$': case '.': case ':': case ';': case '@': case '_': return 34;
    case '\'': case ')': case ',': case '>': return 38;  // BK
    default: return 0;
  }
}

// The byte the daemon is given for ch: '+' is AR, which the daemon keys
// for '*' (it takes '+' and '-' as speed changes); 0 for bytes it cannot key.
char DaemonByte(std::uint8_t ch) {
  if (ch == '+') return '*';
  return KeyedHalfDots(ch) > 0 ? static_cast<char>(ch) : '\0';
}

bool OpenKeyer() {
  Keyer& k = KeyerDaemon();
  if (k.configured) return !k.disabled;
  k.configured = true;
  const std::optional<std::string>& given = KeyerSetting();
  const std::string setting = given && !given->empty() ? *given : "127.0.0.1:6789";
  if (setting == "none") {
    k.disabled = true;
    return false;
  }
  std::string host = setting, port = "6789";
  if (std::size_t colon = setting.rfind(':'); colon != std::string::npos) {
    host = setting.substr(0, colon);
    port = setting.substr(colon + 1);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || !res) {
    k.disabled = true;
    return false;
  }
  k.fd = ::socket(res->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  std::memcpy(&k.addr, res->ai_addr, res->ai_addrlen);
  k.addrLen = res->ai_addrlen;
  ::freeaddrinfo(res);
  if (k.fd < 0 || ::connect(k.fd, reinterpret_cast<sockaddr*>(&k.addr), k.addrLen) != 0) {
    if (k.fd >= 0) ::close(k.fd);
    k.fd = -1;
    k.disabled = true;
    return false;
  }
  k.description = "Keyer daemon at " + setting + "$";
  std::size_t n = std::min(k.description.size(), k.text.size());
  std::memcpy(k.text.data(), k.description.data(), n);
  return true;
}

void SendDatagram(const std::string& s) {
  ssize_t r = ::send(KeyerDaemon().fd, s.data(), s.size(), 0);
  (void)r;  // a daemon that is not there shows as a missing answer
}

int DotOrSlowest() {
  const int dot = KeyerDaemon().dotMs;
  return dot > 0 ? dot : kSlowestDotMs;
}

// When the daemon will have keyed the newest outstanding character, by what
// the answers have shown: each starts once it has been sent and the gap
// after the one before has passed.
std::int64_t ExpectedEndMs() {
  Keyer& k = KeyerDaemon();
  const int dot = DotOrSlowest();
  std::int64_t end = k.lastAnswerMs;
  int gap = k.gapHalfDots;
  for (const Outstanding& o : k.outstanding) {
    std::int64_t start = end < 0 ? o.sentMs : std::max(o.sentMs, end + gap * dot / 2);
    end = start + o.halfDots * dot / 2;
    gap = o.halfDots == 5 ? 9 : 6;
  }
  return end;
}

// The time the newest outstanding character takes, its gap before it
// included: the most its answer may come late.
int NewestCharacterMs() {
  const Keyer& k = KeyerDaemon();
  if (k.outstanding.empty()) return 0;
  int gap = k.outstanding.size() > 1 ? (k.outstanding[k.outstanding.size() - 2].halfDots == 5 ? 9 : 6)
                                     : k.gapHalfDots;
  return (gap + k.outstanding.back().halfDots) * DotOrSlowest() / 2;
}

// An answer with the token: the daemon has keyed that character and every
// one before it.  The character's own time, where the answer shows it,
// gives the daemon's dot.
void TakeAnswer(unsigned token, std::int64_t nowMs) {
  Keyer& k = KeyerDaemon();
  bool lostBefore = false;  // answers lost before this one: the gap is not known
  while (!k.outstanding.empty() && k.outstanding.front().token < token) {
    k.outstanding.pop_front();
    lostBefore = true;
  }
  if (k.outstanding.empty() || k.outstanding.front().token != token) return;
  const Outstanding o = k.outstanding.front();
  k.outstanding.pop_front();
  const bool followedAnswer = k.lastAnswerMs >= 0 && !lostBefore;
  // Sent while the daemon was still keeping its gap after the last answer,
  // the character started when the gap ended; sent later, when it came.
  int dot = 0;
  if (followedAnswer) {
    std::int64_t span = nowMs - k.lastAnswerMs;
    int withGap = static_cast<int>(2 * span / (k.gapHalfDots + o.halfDots));
    if (o.sentMs <= k.lastAnswerMs + k.gapHalfDots * withGap / 2 + 1) dot = withGap;
  }
  if (dot == 0) dot = static_cast<int>(2 * (nowMs - o.sentMs) / o.halfDots);
  k.dotMs = std::clamp(dot, 10, kSlowestDotMs);
  k.lastAnswerMs = nowMs;
  k.gapHalfDots = o.halfDots == 5 ? 9 : 6;
  k.silent = false;
}

// Reads every answer waiting; true when one carried the token.
bool ReadAnswers(unsigned token) {
  bool got = false;
  char buf[256];
  for (;;) {
    ssize_t n = ::recv(KeyerDaemon().fd, buf, sizeof buf, 0);
    if (n < 0 && errno == ECONNREFUSED) continue;  // a refused datagram: no daemon there
    if (n <= 0) return got;
    std::string reply(buf, static_cast<std::size_t>(n));
    if (reply.size() < 3 || reply[0] != 'h' || reply[1] != 'Z') continue;
    unsigned t = static_cast<unsigned>(std::strtoul(reply.c_str() + 2, nullptr, 10));
    TakeAnswer(t, MonotonicMs());
    if (t == token) got = true;
  }
}

// Gives the daemon a text after its reply request, and waits until it has
// keyed it, or the time it should take is over by more than a margin, or
// an Escape has waited for kEscapeGraceMs.  The wait's end is moved on by
// every earlier answer that comes meanwhile.
KeyerWait KeyAndAwait(char byte, int halfDots, int fixedLimitMs) {
  Keyer& k = KeyerDaemon();
  ReadAnswers(0);
  unsigned token = ++k.token;
  std::string request = "\x1bhZ" + std::to_string(token);
  SendDatagram(request);
  std::int64_t sent = MonotonicMs();
  SendDatagram(std::string(1, byte));
  k.outstanding.push_back({token, halfDots, sent});
  std::int64_t escapeEnd = -1;
  for (;;) {
    std::int64_t now = MonotonicMs();
    std::int64_t deadline;
    if (fixedLimitMs > 0) {
      deadline = sent + fixedLimitMs;
    } else {
      int own = NewestCharacterMs();
      deadline = ExpectedEndMs() + std::min(own, std::max(kAnswerMarginMs, own / 4));
    }
    if (escapeEnd >= 0 && escapeEnd < deadline) deadline = escapeEnd;
    if (now >= deadline) {
      if (escapeEnd < 0) return KeyerWait::kTimedOut;
      SendDatagram("\x1b" "4");  // nothing more is keyed of what the daemon holds
      k.outstanding.clear();
      return KeyerWait::kAbandoned;
    }
    Present();
    if (escapeEnd < 0 && EscapeWaiting()) {
      escapeEnd = now + kEscapeGraceMs;
      continue;
    }
    pollfd p{k.fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(deadline - now, kWaitStepMs)));
    if (r < 0 && errno != EINTR) return KeyerWait::kTimedOut;
    if (r > 0 && ReadAnswers(token)) return KeyerWait::kNone;
  }
}

// A character the daemon did not answer in its time: taken as keyed while
// the daemon answered a moment ago; a daemon silent for longer, with more
// than this one unanswered, or one that has not answered since the start,
// has gone, and nothing more is keyed of what it holds.
KeyerWait Unanswered() {
  Keyer& k = KeyerDaemon();
  const std::int64_t now = MonotonicMs();
  if (k.lastAnswerMs >= 0 && !k.silent &&
      (k.outstanding.size() < 2 || now - k.lastAnswerMs < kGoneAfterMs))
    return KeyerWait::kPresumed;
  SendDatagram("\x1b" "4");
  k.outstanding.clear();
  k.silent = true;
  k.silentWait = KeyerWait::kTimedOut;
  return KeyerWait::kTimedOut;
}

}  // namespace

// Functions of the keyer driver (AH = CCh, function in AL):
//   00h installation check: a reply request and a space; AL = FFh when the
//       daemon answers in time, left 0 otherwise.
//   01h information text at ES:BX, ended by "$".
//   02h..05h dash, dot, character gap, word gap: nothing to do, since the
//       daemon forms every character it sends itself (06h always sends
//       whatever it can, and the rest would need single elements, which the
//       protocol does not have).
//   06h DL = character: a reply request, then the character; AL = 00h once
//       the daemon has keyed it (or, its answer lost, once the time it
//       takes is over), 80h when the daemon cannot key the byte (which is
//       then not given to it: it would not answer, or would take "+" and "-"
//       as speed changes), does not answer, or an Escape ended the wait.
//   07h / 08h PTT on / off.  Before the first transmission whose daemon's
//       speed is not known yet, 07h asks for an answer to a space, which
//       shows the speed, or that the daemon is not there.
void CallKeyerDriver(Registers& r) {
  Keyer& k = KeyerDaemon();
  k.wait = KeyerWait::kNone;
  if (r.ah() != kKeyerMultiplexId || !OpenKeyer()) return;
  switch (r.al()) {
    case kKeyerInstallationCheck:
      k.outstanding.clear();
      k.silent = false;
      if (KeyAndAwait(' ', KeyedHalfDots(' '), kCheckTimeoutMs) == KeyerWait::kNone) r.setAl(0xFF);
      k.outstanding.clear();
      break;
    case kKeyerInformationText:
      r.es = kKeyerTextSegment;
      r.bx = 0;
      break;
    case kKeyerSendCharacter: {
      const std::uint8_t ch = r.dl();
      const char byte = DaemonByte(ch);
      r.setAl(0x80);
      if (byte == '\0') {
        k.wait = KeyerWait::kCannotKey;
        break;
      }
      if (k.silent) {
        k.wait = k.silentWait;
        break;
      }
      KeyerWait w = KeyAndAwait(byte, KeyedHalfDots(static_cast<std::uint8_t>(byte)), 0);
      if (w == KeyerWait::kTimedOut) w = Unanswered();
      k.wait = w;
      if (w == KeyerWait::kNone || w == KeyerWait::kPresumed) r.setAl(0x00);
      break;
    }
    case kKeyerBeginTransmission:
      if (k.dotMs == 0 || k.silent) {
        k.outstanding.clear();
        KeyerWait w = KeyAndAwait(' ', KeyedHalfDots(' '), kCheckTimeoutMs);
        k.outstanding.clear();
        k.silent = w != KeyerWait::kNone;
        k.silentWait = w;
      }
      SendDatagram("\x1b" "a1");
      break;
    case kKeyerEndTransmission: SendDatagram("\x1b" "a0"); break;
    default: break;
  }
}

KeyerWait LastKeyerWait() { return KeyerDaemon().wait; }
bool KeyerTimedOut() {
  const KeyerWait w = KeyerDaemon().wait;
  return w == KeyerWait::kTimedOut || w == KeyerWait::kAbandoned;
}

std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset) {
  const Keyer& k = KeyerDaemon();
  if (segment == kKeyerTextSegment && offset < k.text.size()) return k.text[offset];
  return 0;
}

void SetKeyerDaemon(const HostConfig& config) { KeyerSetting() = config.keyer; }

void ConfigureDevices(const HostConfig& config) {
  SetKeyerDaemon(config);
  SetComDevices(config);
  SetPrinterDevice(config);
  // The sound-card probe finds a card where ZELTRAN_SOUNDCARD says, at 220h
  // by default when sound works at all.
  const std::optional<std::string>& card = config.soundCard;
  std::string v = card && !card->empty() ? *card : (SoundStatus().event == SoundEvent::kNone ? "220" : "none");
  std::uint16_t base = 0;
  if (v == "220") base = 0x220;
  else if (v == "240") base = 0x240;
  else if (v == "260") base = 0x260;
  SetSoundCardBase(base);
}

void ReleaseSerialLines() {
  ReleaseUarts();
  Keyer& k = KeyerDaemon();
  if (k.fd >= 0) ::close(k.fd);
  k = Keyer{};
}

}  // namespace plat
