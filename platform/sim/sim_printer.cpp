// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated printer behind plat::PrinterOpen and friends.

#include "platform/sim/sim_printer.h"

#include <algorithm>

#include "platform/printer.h"

namespace plat::sim {
namespace {

// Stands in for the printer with one static state that the test-side calls and the program-side
// calls share. A write needs an open printer and a clear error state; a short or refused write
// sets that state, and it holds until PrinterClearError or the next PrinterOpen. Recorded bytes
// and counters outlive closing and reopening, until ResetPrinter.
struct SimPrinter {
  bool present = true;
  long accepts = -1;  // bytes it still takes; -1: no limit
  bool open = false;
  bool failed = false;  // the output error state
  std::string bytes;
  int writeCalls = 0;
  int opens = 0;
};

SimPrinter& Printout() {
  static SimPrinter s;
  return s;
}

}  // namespace

void ResetPrinter() { Printout() = SimPrinter{}; }
void SetPrinterPresent(bool present) { Printout().present = present; }
void SetPrinterAccepts(long n) { Printout().accepts = n; }
const std::string& PrinterBytes() { return Printout().bytes; }
int PrinterWriteCalls() { return Printout().writeCalls; }
bool PrinterIsOpen() { return Printout().open; }
int PrinterOpenCount() { return Printout().opens; }

}  // namespace plat::sim

namespace plat {

using sim::Printout;

bool PrinterOpen() {
  // Closing first means a failed open leaves the printer closed, even if it was open before.
  PrinterClose();
  Printout().failed = false;
  if (!Printout().present) return false;
  Printout().open = true;
  ++Printout().opens;
  return true;
}

bool PrinterWrite(const void* bytes, std::size_t n) {
  sim::SimPrinter& s = Printout();
  if (!s.open || s.failed) {
    s.failed = true;
    return false;
  }
  ++s.writeCalls;
  // With accepts at 3, a write of 5 bytes records 3, brings accepts to 0 and returns false.
  std::size_t taken = s.accepts < 0 ? n : std::min(n, static_cast<std::size_t>(s.accepts));
  s.bytes.append(static_cast<const char*>(bytes), taken);
  if (s.accepts >= 0) s.accepts -= static_cast<long>(taken);
  if (taken < n) s.failed = true;
  return !s.failed;
}

bool PrinterClearError() {
  bool failed = Printout().failed;
  Printout().failed = false;
  return failed;
}

void PrinterClose() { Printout().open = false; }

}  // namespace plat
