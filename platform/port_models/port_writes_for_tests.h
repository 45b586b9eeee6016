// SPDX-License-Identifier: GPL-3.0-or-later
// For tests: a record of the program's port writes, to check what it wrote
// and in which order.  The port models keep it (off unless a test turns it
// on); it is declared here, not in platform/port_models.h, so that only the
// tests reach it.
#pragma once
#include <cstdint>
#include <vector>

namespace plat {

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};
// Records every PortOut while on (off at power-on and after ResetPorts).
void TracePortWrites(bool on);
std::vector<PortWrite> TakePortWrites();

}  // namespace plat
