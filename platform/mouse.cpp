// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mouse.h"

#include <deque>

namespace plat {
namespace {

struct PointerState {
  std::uint8_t buttons = 0;
  int col = 0;
  int row = 0;
};

struct MouseDriver {
  PointerState current;
  bool seen = true;  // the current state has been read by the program
  std::deque<PointerState> queue;
  bool visible = false;
};

MouseDriver& MouseState() {
  static MouseDriver m;
  return m;
}

constexpr std::size_t kQueueLimit = 64;

}  // namespace

std::uint8_t MouseButtons() {
  MouseState().seen = true;
  return MouseState().current.buttons;
}

void MousePosition(int& x, int& y) {
  MouseState().seen = true;
  x = MouseState().current.col * 8;
  y = MouseState().current.row * 8;
}

void MouseShow() { MouseState().visible = true; }
void MouseHide() { MouseState().visible = false; }
bool MouseVisible() { return MouseState().visible; }

void PushMouse(std::uint8_t buttons, int col, int row) {
  MouseDriver& m = MouseState();
  PointerState s{buttons, col, row};
  // A report that changes no button only moves the pointer: it replaces a
  // queued state with the same buttons instead of queueing behind it.
  if (!m.queue.empty() && m.queue.back().buttons == buttons) {
    m.queue.back() = s;
  } else if (m.queue.empty() && buttons == m.current.buttons) {
    m.current = s;
  } else {
    if (m.queue.size() >= kQueueLimit) m.queue.pop_front();
    m.queue.push_back(s);
  }
  AdvanceMouse();
}

bool AdvanceMouse() {
  MouseDriver& m = MouseState();
  if (!m.seen || m.queue.empty()) return false;
  m.current = m.queue.front();
  m.queue.pop_front();
  m.seen = false;
  return true;
}

void ResetMouse() { MouseState() = MouseDriver{}; }

}  // namespace plat
