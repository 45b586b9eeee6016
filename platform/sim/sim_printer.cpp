// The simulated printer behind plat::PrinterOpen and friends.

#include "platform/sim/sim_printer.h"

#include <algorithm>

#include "platform/printer.h"

namespace plat::sim {
namespace {

struct SimPrinter {
  bool present = true;
  long accepts = -1;  // bytes it still takes; -1: no limit
  bool open = false;
  bool failed = false;  // the output error state
  std::string bytes;
  int writeCalls = 0;
  int opens = 0;
};

SimPrinter& S() {
  static SimPrinter s;
  return s;
}

}  // namespace

void ResetPrinter() { S() = SimPrinter{}; }
void SetPrinterPresent(bool present) { S().present = present; }
void SetPrinterAccepts(long n) { S().accepts = n; }
const std::string& PrinterBytes() { return S().bytes; }
int PrinterWriteCalls() { return S().writeCalls; }
bool PrinterIsOpen() { return S().open; }
int PrinterOpenCount() { return S().opens; }

}  // namespace plat::sim

namespace plat {

using sim::S;

bool PrinterOpen() {
  PrinterClose();
  S().failed = false;
  if (!S().present) return false;
  S().open = true;
  ++S().opens;
  return true;
}

bool PrinterWrite(const void* bytes, std::size_t n) {
  sim::SimPrinter& s = S();
  if (!s.open || s.failed) {
    s.failed = true;
    return false;
  }
  ++s.writeCalls;
  std::size_t taken = s.accepts < 0 ? n : std::min(n, static_cast<std::size_t>(s.accepts));
  s.bytes.append(static_cast<const char*>(bytes), taken);
  if (s.accepts >= 0) s.accepts -= static_cast<long>(taken);
  if (taken < n) s.failed = true;
  return !s.failed;
}

bool PrinterClearError() {
  bool failed = S().failed;
  S().failed = false;
  return failed;
}

void PrinterClose() { S().open = false; }

}  // namespace plat
