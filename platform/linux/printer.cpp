// SPDX-License-Identifier: GPL-3.0-or-later
// LPT1 on Linux: the character device or file named by ZELTRAN_LPT1
// (default /dev/lp0), opened once for writing.
//
// The DOS program switches LPT1 to raw mode right after opening it, so that
// the device driver passes every byte on untranslated.  A POSIX descriptor
// does no translation of its own, so the bytes written here reach the device
// or file exactly as given; nothing needs to be set.
//
// The descriptor is non-blocking: a printer that is off, out of paper or
// busy makes write() fail with EAGAIN (or EIO) at once, and a full device
// counts as a failed write, so a print never holds the program up.

#include "platform/printer.h"
#include "platform/linux/printer_backend.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <string>

namespace plat {
namespace {

struct PrinterDevice {
  int fd = -1;
  bool failed = false;  // the output error state
};

PrinterDevice& Lpt1() {
  static PrinterDevice p;
  return p;
}

// ZELTRAN_LPT1 as main was given it.
std::optional<std::string>& Lpt1Setting() {
  static std::optional<std::string> setting;
  return setting;
}

std::string PrinterPath() {
  const std::optional<std::string>& v = Lpt1Setting();
  return v && !v->empty() ? *v : "/dev/lp0";
}

// An existing path is opened as it is (a character device, a FIFO or a
// file, written at its end).  A missing path becomes a new print file,
// except under /dev/, where a missing node means there is no printer.
int OpenPrinterPath(const std::string& path) {
  if (path == "none") return -1;
  int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) flags |= O_APPEND;
    else if (S_ISDIR(st.st_mode)) return -1;
  } else {
    if (errno != ENOENT || path.rfind("/dev/", 0) == 0) return -1;
    flags |= O_APPEND | O_CREAT;
  }
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A FIFO whose reader has gone away raises SIGPIPE on a write.  That must
// not end the program, so the signal is held back while the printer is
// written and one that the write raised is taken off again.
struct HeldSigpipe {
  sigset_t pipeOnly;
  sigset_t oldMask;
  bool wasPending;
};

HeldSigpipe HoldSigpipe() {
  HeldSigpipe h{};
  sigemptyset(&h.pipeOnly);
  sigaddset(&h.pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &h.pipeOnly, &h.oldMask);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  h.wasPending = sigismember(&pending, SIGPIPE) == 1;
  return h;
}

void ReleaseSigpipe(const HeldSigpipe& h) {
  if (!h.wasPending) {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      timespec zero{};
      sigtimedwait(&h.pipeOnly, nullptr, &zero);
    }
  }
  pthread_sigmask(SIG_SETMASK, &h.oldMask, nullptr);
}

}  // namespace

void SetPrinterDevice(const HostConfig& config) { Lpt1Setting() = config.lpt1; }

bool PrinterOpen() {
  PrinterClose();
  PrinterDevice& p = Lpt1();
  p.failed = false;
  p.fd = OpenPrinterPath(PrinterPath());
  return p.fd >= 0;
}

bool PrinterWrite(const void* bytes, std::size_t n) {
  PrinterDevice& p = Lpt1();
  if (p.fd < 0 || p.failed) {
    p.failed = true;
    return false;
  }
  const auto* b = static_cast<const unsigned char*>(bytes);
  HeldSigpipe held = HoldSigpipe();
  while (n > 0) {
    ssize_t w = ::write(p.fd, b, n);
    if (w > 0) {
      b += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else {
      // EAGAIN (the device takes nothing more now), EPIPE, EIO, ENOSPC...
      p.failed = true;
      break;
    }
  }
  ReleaseSigpipe(held);
  return !p.failed;
}

bool PrinterClearError() {
  bool failed = Lpt1().failed;
  Lpt1().failed = false;
  return failed;
}

void PrinterClose() {
  PrinterDevice& p = Lpt1();
  if (p.fd >= 0) ::close(p.fd);
  p.fd = -1;
}

}  // namespace plat
