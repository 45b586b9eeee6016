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

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/keyer.h"
#include "platform/linux/uart.h"
#include "platform/port_models.h"
#include "platform/sound.h"

namespace plat {
namespace {

// ---- keyer daemon ----------------------------------------------------------

struct Keyer {
  bool configured = false;
  bool disabled = false;
  int fd = -1;
  sockaddr_storage addr{};
  socklen_t addrLen = 0;
  std::string description;  // shown as the driver's information text
  unsigned token = 0;
  bool timedOut = false;
  std::array<std::uint8_t, 128> text{};  // the information text, ended by "$"
};

Keyer& K() {
  static Keyer k;
  return k;
}

constexpr std::uint16_t kKeyerTextSegment = 0x9000;

// How long the daemon may take to answer: the installation check gets a
// short time; a character gets enough for the longest one at the slowest
// speed a daemon is set to.
constexpr int kCheckTimeoutMs = 700;
constexpr int kCharacterTimeoutMs = 10000;

bool ConfigureKeyer() {
  Keyer& k = K();
  if (k.configured) return !k.disabled;
  k.configured = true;
  const char* env = std::getenv("ZELTRAN_KEYER");
  std::string setting = env && *env ? env : "127.0.0.1:6789";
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
  ssize_t r = ::send(K().fd, s.data(), s.size(), 0);
  (void)r;  // a daemon that is not there shows as a missing answer
}

void DrainReplies() {
  char buf[256];
  while (::recv(K().fd, buf, sizeof buf, 0) > 0) {
  }
}

// Sends text followed by a reply request and waits until the daemon has
// played the text and answered, or the time is up.
bool SendAndAwaitReply(const std::string& text, int timeoutMs) {
  Keyer& k = K();
  DrainReplies();
  std::string token = "Z" + std::to_string(++k.token);
  SendDatagram(text);
  SendDatagram(std::string("\x1bh") + token);
  std::string expect = "h" + token;
  std::int64_t end = MonotonicMs() + timeoutMs;
  for (;;) {
    std::int64_t left = end - MonotonicMs();
    if (left <= 0) return false;
    Present();
    pollfd p{k.fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[256];
    ssize_t n = ::recv(k.fd, buf, sizeof buf, 0);
    if (n <= 0) continue;  // a refused datagram: no daemon there yet
    std::string reply(buf, static_cast<std::size_t>(n));
    if (reply.compare(0, expect.size(), expect) == 0) return true;
  }
}

// The daemon keys plain ASCII; bytes it has no code for are left to the
// program's own element functions.
bool DaemonCanSend(std::uint8_t ch) { return ch >= 0x20 && ch < 0x7F && ch != '^' && ch != '~'; }

}  // namespace

// Functions of the keyer driver (AH = CCh, function in AL):
//   00h installation check: a space and a reply request; AL = FFh when the
//       daemon answers in time, left 0 otherwise.
//   01h information text at ES:BX, ended by "$".
//   02h..05h dash, dot, character gap, word gap: nothing to do, since the
//       daemon forms every character it sends itself (06h always sends
//       whatever it can, and the rest would need single elements, which the
//       protocol does not have).
//   06h DL = character: sent, then a reply request; AL = 00h once the daemon
//       has played it, 80h when it cannot send the byte or does not answer.
//   07h / 08h PTT on / off.
void Int2F(Registers& r) {
  Keyer& k = K();
  k.timedOut = false;
  if (r.ah() != 0xCC || !ConfigureKeyer()) return;
  switch (r.al()) {
    case 0x00:
      if (SendAndAwaitReply(" ", kCheckTimeoutMs)) r.setAl(0xFF);
      break;
    case 0x01:
      r.es = kKeyerTextSegment;
      r.bx = 0;
      break;
    case 0x06: {
      std::uint8_t ch = r.dl();
      if (!DaemonCanSend(ch)) {
        r.setAl(0x80);
        break;
      }
      if (SendAndAwaitReply(std::string(1, static_cast<char>(ch)), kCharacterTimeoutMs)) {
        r.setAl(0x00);
      } else {
        k.timedOut = true;
        r.setAl(0x80);
      }
      break;
    }
    case 0x07: SendDatagram("\x1b" "a1"); break;
    case 0x08: SendDatagram("\x1b" "a0"); break;
    default: break;
  }
}

bool KeyerTimedOut() { return K().timedOut; }

std::uint8_t FarByte(std::uint16_t segment, std::uint16_t offset) {
  if (segment == kKeyerTextSegment && offset < K().text.size()) return K().text[offset];
  return 0;
}

void ConfigureDevices() {
  // The sound-card probe finds a card where ZELTRAN_SOUNDCARD says, at 220h
  // by default when sound works at all.
  const char* env = std::getenv("ZELTRAN_SOUNDCARD");
  std::string v = env && *env ? env : (SoundStatus().empty() ? "220" : "none");
  std::uint16_t base = 0;
  if (v == "220") base = 0x220;
  else if (v == "240") base = 0x240;
  else if (v == "260") base = 0x260;
  SetSoundCardBase(base);
}

void ReleaseSerialLines() {
  ReleaseUarts();
  if (K().fd >= 0) ::close(K().fd);
  K() = Keyer{};
}

}  // namespace plat
