// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ctrl_break.h"

namespace plat {
namespace {

// Keeps one process-wide Ctrl-Break state: SignalBreak marks it pending, and the first TakeBreak
// after that claims it by setting handling, which holds until ResetBreak clears both.
struct BreakState {
  bool pending = false;
  bool handling = false;
};

BreakState& Break() {
  static BreakState b;
  return b;
}

}  // namespace

void SignalBreak() { Break().pending = true; }
bool BreakPending() { return Break().pending; }

bool TakeBreak() {
  BreakState& b = Break();
  if (!b.pending || b.handling) return false;
  b.handling = true;
  return true;
}

void ResetBreak() { Break() = BreakState{}; }

}  // namespace plat
