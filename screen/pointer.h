// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer: buttons and cell from the mouse driver, and the two maps
// that turn a click into the key of a command.
#pragma once
#include <cstdint>

extern bool PointerEnabled;

// Scan code of the command to run: set by the click maps and the menus,
// read by the command loop.
extern std::uint8_t PendingCommand;

std::uint8_t ButtonsPressed();
void PointerCell(int& col, int& row);  // from 0
void ShowPointer();
void HidePointer();
bool MainClickMap();
bool MenuClickMap();

// Waits, without spinning, until no button is held.
void WaitButtonsReleased();
// Waits, without spinning, until a key is waiting or a button is down.
void WaitKeyOrButton();
