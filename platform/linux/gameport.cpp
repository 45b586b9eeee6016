// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/gameport.h"
#include "platform/linux/gameport_backend.h"

namespace plat {
namespace {

struct GamePort {
  enum Kind { None, Joystick, SerialLines } kind = None;
  int fd = -1;
  std::uint8_t switches = 15;
};

GamePort& GamePortDevice() {
  static GamePort g;
  return g;
}

// While a switch is held on the serial lines the key must be read often;
// with nothing pressed a slower poll still catches a closure in time.
constexpr int kSerialPollHeldMs = 1;
constexpr int kSerialPollIdleMs = 5;

}  // namespace

void GamePortStart(const HostConfig& config) {
  GamePort& g = GamePortDevice();
  const std::string setting =
      config.gamePort && !config.gamePort->empty() ? *config.gamePort : "/dev/input/js0";
  if (setting == "none") return;
  if (setting.rfind("serial:", 0) == 0) {
    g.fd = ::open(setting.c_str() + 7, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (g.fd >= 0) {
      g.kind = GamePort::SerialLines;
      // DTR and RTS feed the key's contacts, each switch closing from one
      // of them to CTS or DSR: up while the program runs, down at exit.
      int bits = TIOCM_DTR | TIOCM_RTS;
      ::ioctl(g.fd, TIOCMBIS, &bits);
    }
    return;
  }
  g.fd = ::open(setting.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (g.fd >= 0) g.kind = GamePort::Joystick;
}

void GamePortStop() {
  GamePort& g = GamePortDevice();
  if (g.kind == GamePort::SerialLines) {
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(g.fd, TIOCMBIC, &bits);
  }
  if (g.fd >= 0) ::close(g.fd);
  g = GamePort{};
}

bool PollGamePort() {
  GamePort& g = GamePortDevice();
  std::uint8_t before = g.switches;
  if (g.kind == GamePort::Joystick) {
    js_event e{};
    for (;;) {
      ssize_t n = ::read(g.fd, &e, sizeof e);
      if (n < 0 && errno == EINTR) continue;
      if (n != static_cast<ssize_t>(sizeof e)) {
        if (n == 0 || (n < 0 && errno != EAGAIN)) {  // unplugged
          ::close(g.fd);
          g.fd = -1;
          g.kind = GamePort::None;
          g.switches = 15;
        }
        break;
      }
      if ((e.type & ~JS_EVENT_INIT) == JS_EVENT_BUTTON && e.number < 4) {
        auto bit = static_cast<std::uint8_t>(1u << e.number);
        if (e.value) g.switches = static_cast<std::uint8_t>(g.switches & ~bit);
        else g.switches = static_cast<std::uint8_t>(g.switches | bit);
      }
    }
  } else if (g.kind == GamePort::SerialLines) {
    int lines = 0;
    if (::ioctl(g.fd, TIOCMGET, &lines) == 0) {
      // CTS is switch 0, DSR switch 1; an asserted line is a closed switch.
      std::uint8_t s = 15;
      if (lines & TIOCM_CTS) s &= static_cast<std::uint8_t>(~1u);
      if (lines & TIOCM_DSR) s &= static_cast<std::uint8_t>(~2u);
      g.switches = s;
    }
  }
  return g.switches != before;
}

int GamePortFd() {
  const GamePort& g = GamePortDevice();
  return g.kind == GamePort::Joystick ? g.fd : -1;
}

int GamePortPollMs() {
  const GamePort& g = GamePortDevice();
  if (g.kind != GamePort::SerialLines) return -1;
  return g.switches == 15 ? kSerialPollIdleMs : kSerialPollHeldMs;
}

std::uint8_t GamePortSwitches() {
  PollGamePort();
  return GamePortDevice().switches;
}

}  // namespace plat
