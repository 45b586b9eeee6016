// SPDX-License-Identifier: GPL-3.0-or-later
// The hand key or paddle on the game-port switches.
#pragma once
#include <cstdint>

// Switch state 0..15, a bit per switch, 1 while open.
std::uint8_t GamePortButtons();
void PollManualKey();
// Sounds (or keys, on device 4) the set tone until the key is let go.
void HeldTone();
