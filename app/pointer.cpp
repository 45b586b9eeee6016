#include "app/pointer.h"

#include "app/command_loop.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

bool PointerEnabled = true;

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

constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;

struct ClickRule {
  std::uint8_t button;
  int colFirst, colLast;  // from 0
  int rowFirst, rowLast;
  std::uint8_t key;
};

constexpr int kAny = 9999;

// Tried in order; the first that holds gives the key.
constexpr ClickRule kMainClickRules[] = {
    {kRight, 0, kAny, 0, kAny, 64},  // random-group run
    {kLeft, 0, kAny, 13, 13, 59},    // help (the frame row between the panes)
    {kLeft, 57, 70, 15, 15, 60},     // speed prompt
    {kLeft, 57, 70, 16, 16, 105},    // tone prompt
    {kLeft, 57, 70, 17, 17, 104},    // spacing prompt
    {kLeft, 57, 65, 18, 18, 67},     // output-device prompt
    {kLeft, 51, 55, 15, 15, 80},     // speed down
    {kLeft, 51, 55, 16, 16, 81},     // tone down
    {kLeft, 51, 55, 17, 17, 75},     // spacing down
    {kLeft, 51, 55, 18, 18, 115},    // device down
    {kLeft, 72, 77, 15, 15, 72},     // speed up
    {kLeft, 72, 77, 16, 16, 73},     // tone up
    {kLeft, 72, 77, 17, 17, 77},     // spacing up
    {kLeft, 67, 77, 18, 18, 116},    // device up
    {kLeft, 57, kAny, 20, kAny, 61}, // character-set menu
    {kLeft, 0, 0, 0, 0, 68},         // top-left corner: end the program
    {kLeft, 79, 79, 0, 0, 79},       // top-right corner: idle screen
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
  if ((buttons & kLeft) && row >= 6 && row <= 14) {
    PendingCommand = static_cast<std::uint8_t>(53 + row);
    return true;
  }
  if (buttons & kRight) {
    PendingCommand = 66;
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
