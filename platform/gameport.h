// SPDX-License-Identifier: GPL-3.0-or-later
// The game port's four switches (INT 15h AH=84h DX=0).
#pragma once
#include <cstdint>

namespace plat {

// Switch state 0..15, one bit per switch, 1 while open: 15 is nothing pressed.
std::uint8_t GamePortSwitches();

}  // namespace plat
