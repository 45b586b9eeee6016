// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/real/modem_lines.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <set>

extern "C" {
// With ld --wrap, calls to open land in __wrap_open, and only the __real_ name reaches the
// library's own function; a wrapper that called plain open would come back to itself.
int __real_open(const char* path, int flags, ...);
int __real_close(int fd);
int __real_ioctl(int fd, unsigned long request, ...);
int __real_tcsetattr(int fd, int action, const termios* t);
}

namespace modemlines {
namespace {

constexpr int kLines = TIOCM_DTR | TIOCM_RTS;

// The state of the one watched port, guarded by mu. The helpers below take no lock themselves, so
// their callers must already hold mu, which is not recursive.
struct Port {
  std::mutex mu;
  std::string path;
  std::set<int> fds;
  int lines = 0;
  std::vector<Step> steps;
  int settingsRefusal = 0;  // errno of refused calls, 0: taken
  int linesRefusal = 0;
};

// Never destroyed: descriptors may still be closed while statics go.
Port& ModemPort() {
  static Port* p = new Port;
  return *p;
}

bool Watched(int fd) { return ModemPort().fds.count(fd) != 0; }

// Stores the lines as they stand at the call, so a wrapper updates them first and records
// afterwards.
void Record(const char* what) { ModemPort().steps.push_back({what, ModemPort().lines}); }

// A descriptor whose settings cannot be read counts as speed 0, so opening it raises no lines.
speed_t SpeedOf(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return B0;
  return ::cfgetospeed(&t);
}

}  // namespace

void Watch(const std::string& path) {
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  ModemPort().path = path;
  // Descriptors opened before this call are forgotten, even on the same path: their later calls go
  // straight through, unrecorded.
  ModemPort().fds.clear();
  ModemPort().lines = 0;
  ModemPort().steps.clear();
  ModemPort().settingsRefusal = 0;
  ModemPort().linesRefusal = 0;
}

void Refuse(bool settings, bool lines, int error) {
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  // Each call replaces both refusals, so passing false for one lifts it.
  ModemPort().settingsRefusal = settings ? error : 0;
  ModemPort().linesRefusal = lines ? error : 0;
}

std::vector<Step> Steps() {
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  return ModemPort().steps;
}

int Lines() {
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  return ModemPort().lines;
}

int OpenCount() {
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  return static_cast<int>(ModemPort().fds.size());
}

}  // namespace modemlines

using modemlines::ModemPort;

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode argument exists only with these flags. O_TMPFILE shares a bit with O_DIRECTORY, so
  // all its bits are compared.
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  int fd = __real_open(path, flags, mode);
  if (fd < 0 || !path) return fd;
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  // The path is compared as text; the same device opened under another name is not watched.
  if (ModemPort().path.empty() || ModemPort().path != path) return fd;
  ModemPort().fds.insert(fd);
  if (modemlines::SpeedOf(fd) != B0) ModemPort().lines = modemlines::kLines;
  modemlines::Record("open");
  return fd;
}

extern "C" int __wrap_close(int fd) {
  {
    std::lock_guard<std::mutex> lock(ModemPort().mu);
    if (modemlines::Watched(fd)) {
      termios t{};
      bool hupcl = ::tcgetattr(fd, &t) == 0 && (t.c_cflag & HUPCL);
      // Forgotten before the real close, since the kernel may hand the same number to another open
      // straight afterwards. HUPCL is read above while the descriptor is still open.
      ModemPort().fds.erase(fd);
      if (ModemPort().fds.empty() && hupcl) ModemPort().lines = 0;
      modemlines::Record("close");
    }
  }
  return __real_close(fd);
}

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (request == TIOCMGET || request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) {
    std::lock_guard<std::mutex> lock(ModemPort().mu);
    if (modemlines::Watched(fd) && ModemPort().linesRefusal != 0) {
      ModemPort().steps.push_back({"TIOCM refused", ModemPort().lines});
      errno = ModemPort().linesRefusal;
      return -1;
    }
    if (modemlines::Watched(fd)) {
      int* bits = static_cast<int*>(arg);
      int& lines = ModemPort().lines;
      switch (request) {
        case TIOCMGET:
          *bits = lines | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
          modemlines::Record("TIOCMGET");
          break;
        case TIOCMBIS:
          // Only DTR and RTS are kept: setting DTR and CTS with RTS already up leaves DTR and RTS.
          lines |= *bits & modemlines::kLines;
          modemlines::Record("TIOCMBIS");
          break;
        case TIOCMBIC:
          lines &= ~(*bits & modemlines::kLines);
          modemlines::Record("TIOCMBIC");
          break;
        default:
          lines = *bits & modemlines::kLines;
          modemlines::Record("TIOCMSET");
          break;
      }
      return 0;
    }
  }
  return __real_ioctl(fd, request, arg);
}

extern "C" int __wrap_tcsetattr(int fd, int action, const termios* t) {
  std::lock_guard<std::mutex> lock(ModemPort().mu);
  if (!modemlines::Watched(fd)) return __real_tcsetattr(fd, action, t);
  if (ModemPort().settingsRefusal != 0) {
    modemlines::Record("tcsetattr refused");
    errno = ModemPort().settingsRefusal;
    return -1;
  }
  // Read before the real call, which overwrites the old speed.
  speed_t before = modemlines::SpeedOf(fd);
  int r = __real_tcsetattr(fd, action, t);
  if (r == 0) {
    speed_t after = ::cfgetospeed(t);
    // Only a change to or from speed 0 moves the lines. Going from B9600 to B19200 leaves an RTS
    // lowered by TIOCMBIC low.
    if (before == B0 && after != B0) {
      ModemPort().lines |= TIOCM_DTR;
      if (!(t->c_cflag & CRTSCTS)) ModemPort().lines |= TIOCM_RTS;
    } else if (before != B0 && after == B0) {
      ModemPort().lines = 0;
    }
  }
  // Recorded even when the real call failed, with the lines unchanged.
  modemlines::Record("tcsetattr");
  return r;
}
