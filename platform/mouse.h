// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer driver: the buttons held now and the pixel position (8 per
// text cell).  Backends push the state after each report; a state is shown
// to the program until it has been read at least once, so a click shorter
// than one poll of the program is not lost.
#pragma once
#include <cstdint>

namespace plat {

// Button state byte: bit 0 left, bit 1 right, bit 2 middle, set while down.
std::uint8_t MouseButtons();
// Pointer position in pixels, 8 per text cell.
void MousePosition(int& x, int& y);
void MouseShow();
void MouseHide();
bool MouseVisible();

// Backends: a new pointer state (cell counted from 0).
void PushMouse(std::uint8_t buttons, int col, int row);
// Backends: called once per gathering of input; advances to the next queued
// state when the current one has been read.  True when it did.
bool AdvanceMouse();

void ResetMouse();

}  // namespace plat
