// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's serial ports: the host side of each COM port's UART
// is the tty named by ZELTRAN_COMn (default /dev/ttyS<n-1>; "none" for no
// device).  A port whose device is missing or cannot be opened is an
// absent UART: it reads FFh, never receives, and the program goes on.
//
// The tty is opened at the first access to one of the port's registers and
// set to raw bytes with no flow control of its own (the serial driver does
// XON/XOFF and CTS itself); the line control register and the divisor
// become its termios settings.  DTR and RTS follow the modem control
// register (TIOCMBIS/TIOCMBIC), CTS, DSR, RI and DCD are read through
// TIOCMGET; lines a device cannot report (a pseudo-terminal has none) read
// as asserted.  A receive thread per open tty hands each byte to the UART
// model, which runs the installed handler for it on the program's behalf.
//
// Linux raises DTR and RTS when a tty is opened, and again when its speed
// leaves 0; on a port that carries a keying or PTT interface that keys the
// transmitter.  Both are lowered at once after the open and after a speed
// change lets the kernel raise them, so they are up only while the modem
// control register sets them, and lowered before the tty is closed, so a
// port whose hang-up on close is off (stty -hupcl) is not left keyed.
#include "platform/linux/uart.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/keying_lines.h"
#include "platform/port_models.h"
#include "platform/ports.h"

namespace plat {
namespace {

struct HostPort {
  bool tried = false;
  int fd = -1;
  bool tty = false;
  int stop[2] = {-1, -1};  // a byte here ends the receive thread
  std::thread receiver;
  int appliedFormat = -1;  // line control bits 0-5 last given to termios
  int appliedDivisor = -1;
  bool breakOn = false;
  std::string path;
  // What the device refused and is not told yet (the system's error
  // number), and whether it has been told: each once while the port is open.
  int settingsRefused = 0;
  int linesRefused = 0;
  bool settingsTold = false;
  bool linesTold = false;
};

std::mutex g_mu;  // the tables below; never held while a receive thread is joined
std::array<HostPort, 4> g_ports;
std::array<std::optional<std::string>, 4> g_comSettings;  // ZELTRAN_COM1 .. 4 as main was given them

// g_mu held.
std::string ComPath(int com) {
  const std::optional<std::string>& v = g_comSettings[com - 1];
  if (v && !v->empty()) return *v;
  return "/dev/ttyS" + std::to_string(com - 1);
}

void ReceiveLoop(int com, int fd, int stopFd) {
  std::uint8_t buf[256];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    bool hungUp = false;
    if (p[0].revents & POLLIN) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) UartReceive(com, buf[i], true);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      hungUp = true;
    } else if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hungUp = true;
    }
    if (hungUp) {
      // Nothing on the far side (a pseudo-terminal whose master is closed,
      // the end of a file): look again now and then.
      pollfd s{stopFd, POLLIN, 0};
      if (::poll(&s, 1, 250) > 0) return;
    }
  }
}

// 0, or the system's error number of a device that refused; a device
// without modem lines (a pseudo-terminal: ENOTTY) refuses nothing.
int LowerDtrRts(int fd) {
  int bits = TIOCM_DTR | TIOCM_RTS;
  return ::ioctl(fd, TIOCMBIC, &bits) != 0 && errno != ENOTTY ? errno : 0;
}

// Keeps the first refusal of its kind until it is told.
void NoteRefusal(int& slot, bool told, int error) {
  if (error != 0 && slot == 0 && !told) slot = error;
}

// termios settings as given to the tty; the settings it took are read
// back, since a tty may keep some of its own and still report success.
// 0, or the system's error number (EINVAL for settings not taken).
int SetTermios(int fd, const termios& t, tcflag_t cflagMask, bool speed) {
  if (::tcsetattr(fd, TCSANOW, &t) != 0) return errno;
  termios back{};
  if (::tcgetattr(fd, &back) != 0) return errno;
  bool taken = (back.c_cflag & cflagMask) == (t.c_cflag & cflagMask) &&
               (!speed || (::cfgetospeed(&back) == ::cfgetospeed(&t) && ::cfgetispeed(&back) == ::cfgetispeed(&t)));
  return taken ? 0 : EINVAL;
}

// Opens COM com's device the first time it is asked for; g_mu held.
HostPort& Port(int com) {
  HostPort& h = g_ports[com - 1];
  if (h.tried) return h;
  h.tried = true;
  std::string path = ComPath(com);
  if (path == "none") return h;
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return h;
  h.path = path;
  // The modem control register has DTR and RTS off until the program sets them.
  NoteRefusal(h.linesRefused, h.linesTold, LowerDtrRts(fd));
  if (::pipe2(h.stop, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    h.stop[0] = h.stop[1] = -1;
    return h;
  }
  termios t{};
  h.tty = ::isatty(fd) && ::tcgetattr(fd, &t) == 0;
  if (h.tty) {
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    NoteRefusal(h.settingsRefused, h.settingsTold, SetTermios(fd, t, CLOCAL | CREAD | CRTSCTS | CSIZE, false));
  }
  h.fd = fd;
  // The receive thread takes no signals: they stay with the program's thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  h.receiver = std::thread(ReceiveLoop, com, fd, h.stop[0]);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return h;
}

int Fd(int com) {
  std::lock_guard<std::mutex> lock(g_mu);
  return Port(com).fd;
}

speed_t NearestSpeed(long baud) {
  struct Speed {
    long baud;
    speed_t code;
  };
  static constexpr Speed kSpeeds[] = {
      {50, B50},     {75, B75},     {110, B110},     {134, B134},     {150, B150},     {200, B200},
      {300, B300},   {600, B600},   {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},
      {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  const Speed* best = &kSpeeds[0];
  for (const Speed& s : kSpeeds)
    if (std::labs(s.baud - baud) < std::labs(best->baud - baud)) best = &s;
  return best->code;
}

}  // namespace

void SetComDevices(const HostConfig& config) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_comSettings = config.com;
}

bool UartPresent(int com) { return Fd(com) >= 0; }

void UartTransmit(int com, std::uint8_t byte) {
  int fd = Fd(com);
  if (fd < 0) return;
  FlushKeyedLines(com);  // the lines as the program set them before the byte
  ssize_t r = ::write(fd, &byte, 1);
  (void)r;  // the line status said the transmitter was free; a byte a dead line refuses is lost
}

bool UartTransmitterReady(int com) {
  int fd = Fd(com);
  if (fd < 0) return true;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

std::uint8_t UartModemInputs(int com) {
  int fd = Fd(com);
  int bits = 0;
  if (fd < 0 || ::ioctl(fd, TIOCMGET, &bits) != 0) return 0xB0;  // CTS, DSR and DCD asserted
  return static_cast<std::uint8_t>(((bits & TIOCM_CTS) ? 0x10 : 0) | ((bits & TIOCM_DSR) ? 0x20 : 0) |
                                   ((bits & TIOCM_RNG) ? 0x40 : 0) | ((bits & TIOCM_CAR) ? 0x80 : 0));
}

void ApplyModemLines(int com, bool dtr, bool rts) {
  int fd = Fd(com);
  if (fd < 0) return;
  KeyLines(com, fd, dtr, rts);  // at the change's place on the timeline
}

void UartLineSettings(int com, std::uint8_t lineControl, std::uint16_t divisor) {
  std::lock_guard<std::mutex> lock(g_mu);
  HostPort& h = Port(com);
  if (h.fd < 0 || !h.tty) return;
  bool breakOn = (lineControl & 0x40) != 0;
  if (breakOn != h.breakOn) {
    if (::ioctl(h.fd, breakOn ? TIOCSBRK : TIOCCBRK) != 0) NoteRefusal(h.settingsRefused, h.settingsTold, errno);
    h.breakOn = breakOn;
  }
  int format = lineControl & 0x3F;
  if (format == h.appliedFormat && divisor == h.appliedDivisor) return;
  termios t{};
  if (::tcgetattr(h.fd, &t) != 0) {
    NoteRefusal(h.settingsRefused, h.settingsTold, errno);
    h.appliedFormat = format;
    h.appliedDivisor = divisor;
    return;
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  t.c_cflag |= kSizes[format & 0x03];
  if (format & 0x04) t.c_cflag |= CSTOPB;
  if (format & 0x08) {
    t.c_cflag |= PARENB;
    if (!(format & 0x10)) t.c_cflag |= PARODD;  // even parity select clear: odd (or mark)
    if (format & 0x20) t.c_cflag |= CMSPAR;     // stick parity
  }
  if (divisor != 0) {
    speed_t speed = NearestSpeed(115200L / divisor);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
  }
  // A tty whose speed was 0 gets DTR and RTS raised by the kernel when the
  // speed is set: they are put back as the program had them.
  int lines = 0;
  const bool haveLines = ::ioctl(h.fd, TIOCMGET, &lines) == 0;
  NoteRefusal(h.settingsRefused, h.settingsTold,
              SetTermios(h.fd, t, CSIZE | CSTOPB | PARENB | PARODD | CMSPAR, divisor != 0));
  int after = 0;
  if (haveLines && ::ioctl(h.fd, TIOCMGET, &after) == 0) {
    int raised = after & ~lines & (TIOCM_DTR | TIOCM_RTS);
    if (raised && ::ioctl(h.fd, TIOCMBIC, &raised) != 0) NoteRefusal(h.linesRefused, h.linesTold, errno);
  }
  h.appliedFormat = format;
  h.appliedDivisor = divisor;
}

PortRefusal TakePortRefusal() {
  std::lock_guard<std::mutex> lock(g_mu);
  for (int com = 1; com <= 4; ++com) {
    HostPort& h = g_ports[com - 1];
    if (h.fd < 0) continue;
    NoteRefusal(h.linesRefused, h.linesTold, TakeKeyingRefusal(com));
    for (bool lines : {false, true}) {
      int& refused = lines ? h.linesRefused : h.settingsRefused;
      bool& told = lines ? h.linesTold : h.settingsTold;
      if (refused == 0 || told) continue;
      told = true;
      PortRefusal r{com, lines, h.path, std::strerror(refused)};
      refused = 0;
      return r;
    }
  }
  return {};
}

void UartHostPoll() {}
bool UartHostHalt(int) { return false; }
void UartHostReset() {}

void ReleaseUarts() {
  UartAbortWaits(true);
  for (int i = 0; i < 4; ++i) {
    std::thread receiver;
    int stopWrite = -1;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      receiver = std::move(g_ports[i].receiver);
      stopWrite = g_ports[i].stop[1];
    }
    if (receiver.joinable()) {
      char b = 1;
      ssize_t r = ::write(stopWrite, &b, 1);
      (void)r;
      receiver.join();
    }
    FlushKeyedLines(i + 1);
    std::lock_guard<std::mutex> lock(g_mu);
    HostPort& h = g_ports[i];
    if (h.fd >= 0) {
      LowerDtrRts(h.fd);
      ::close(h.fd);
    }
    for (int& fd : h.stop)
      if (fd >= 0) ::close(fd);
    h = HostPort{};
  }
  UartAbortWaits(false);
}

}  // namespace plat
