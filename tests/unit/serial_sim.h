// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the serial tests on the simulated PC: what the screen shows and
// what the serial driver has received.
#pragma once
#include <string>

#include "platform/sim/sim.h"
#include "serial/serial_port.h"

namespace serialsim {

// How many times text stands on the screen.
inline int OnScreen(const std::string& text) {
  int n = 0;
  for (int row = 1; row <= 25; ++row)
    for (std::size_t at = plat::sim::ScreenRow(row).find(text); at != std::string::npos;
         at = plat::sim::ScreenRow(row).find(text, at + 1))
      ++n;
  return n;
}

// Everything in the serial driver's receive ring, taken from it.
inline std::string ReadAll() {
  std::string s;
  while (SerialAvailable()) s.push_back(static_cast<char>(SerialRead()));
  return s;
}

}  // namespace serialsim
