// SPDX-License-Identifier: GPL-3.0-or-later
// A parallel port's data register: a latch that reads back what was last
// written (FFh at power-on).  The register only: the caller holds the lock
// of the port devices (platform/port_models/board.h).
#pragma once
#include <cstdint>

namespace plat::port_models {

struct ParallelPort {
  std::uint8_t data = 0xFF;
};

inline std::uint8_t ReadParallelData(const ParallelPort& lpt) { return lpt.data; }
inline void WriteParallelData(ParallelPort& lpt, std::uint8_t value) { lpt.data = value; }

}  // namespace plat::port_models
