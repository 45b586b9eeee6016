// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/pointer.h"

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/scan_codes.h"

bool PointerEnabled = true;
std::uint8_t PendingCommand = 0;

std::uint8_t ButtonsPressed() {
  if (!PointerEnabled) return 0;
  plat::PumpInput();
  return plat::MouseButtons();
}

void PointerCell(int& col, int& row) {
  if (!PointerEnabled) {
    col = row = 0;
    return;
  }
  int x, y;
  plat::MousePosition(x, y);
  col = x / 8;
  row = y / 8;
}

void ShowPointer() {
  if (PointerEnabled) plat::MouseShow();
}

void HidePointer() {
  if (PointerEnabled) plat::MouseHide();
}

namespace {

constexpr std::uint8_t kLeftButton = 1;
constexpr std::uint8_t kRightButton = 2;

struct ClickRule {
  std::uint8_t button;
  int colFirst, colLast;  // from 0
  int rowFirst, rowLast;
  std::uint8_t key;
};

constexpr int kAny = 9999;

// Tried in order; the first that holds gives the key.
constexpr ClickRule kMainClickRules[] = {
    {kRightButton, 0, kAny, 0, kAny, scan::kF6},   // random-group run
    {kLeftButton, 0, kAny, 13, 13, scan::kF1},     // help (the frame row between the panes)
    {kLeftButton, 57, 70, 15, 15, scan::kF2},      // speed prompt
    {kLeftButton, 57, 70, 16, 16, scan::kAltF2},   // tone prompt
    {kLeftButton, 57, 70, 17, 17, scan::kAltF1},   // spacing prompt
    {kLeftButton, 57, 65, 18, 18, scan::kF9},      // output-device prompt
    {kLeftButton, 51, 55, 15, 15, scan::kDown},    // speed down
    {kLeftButton, 51, 55, 16, 16, scan::kPgDn},    // tone down
    {kLeftButton, 51, 55, 17, 17, scan::kLeft},    // spacing down
    {kLeftButton, 51, 55, 18, 18, scan::kCtrlLeft},   // device down
    {kLeftButton, 72, 77, 15, 15, scan::kUp},      // speed up
    {kLeftButton, 72, 77, 16, 16, scan::kPgUp},    // tone up
    {kLeftButton, 72, 77, 17, 17, scan::kRight},   // spacing up
    {kLeftButton, 67, 77, 18, 18, scan::kCtrlRight},  // device up
    // The character-set lines, from the set's first column (the status
    // pane's, screen column 54): a set of four or fewer characters would
    // otherwise not be clickable at all.
    {kLeftButton, 53, kAny, 20, kAny, scan::kF3},  // character-set menu
    {kLeftButton, 0, 0, 0, 0, scan::kF10},         // top-left corner: end the program
    {kLeftButton, 79, 79, 0, 0, scan::kEnd},       // top-right corner: idle screen
};

}  // namespace

bool MainClickMap() {
  if (!PointerEnabled) return false;
  // One gathering of input, then the buttons and the cell of the same report.
  std::uint8_t buttons = ButtonsPressed();
  int col, row;
  PointerCell(col, row);
  for (const ClickRule& r : kMainClickRules) {
    if ((buttons & r.button) && col >= r.colFirst && col <= r.colLast && row >= r.rowFirst &&
        row <= r.rowLast) {
      PendingCommand = r.key;
      return true;
    }
  }
  return false;
}

bool MenuClickMap() {
  if (!PointerEnabled) return false;
  // One gathering of input, then the buttons and the cell of the same report.
  std::uint8_t buttons = ButtonsPressed();
  int col, row;
  PointerCell(col, row);
  // The item rows 7-15 (6-14 from 0) stand for F1-F9.
  if ((buttons & kLeftButton) && row >= 6 && row <= 14) {
    PendingCommand = static_cast<std::uint8_t>(scan::kF1 + (row - 6));
    return true;
  }
  if (buttons & kRightButton) {
    PendingCommand = scan::kF8;
    return true;
  }
  return false;
}

void WaitButtonsReleased() {
  while (ButtonsPressed() != 0) plat::WaitInput(100);
}

void WaitKeyOrButton() {
  while (!plat::KeyPressed() && ButtonsPressed() == 0) plat::WaitInput(-1);
}
