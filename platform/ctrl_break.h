// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl-Break: the backend sets it when the user presses Ctrl-C; at the next
// key read or screen write the console writes "^C" and a line break and the
// program ends with exit code 255 (plat::CheckBreak).
#pragma once

namespace plat {

void SignalBreak();
bool BreakPending();
// True once for a pending Ctrl-Break: the caller then handles it, and
// later calls (from the writes of that handling) return false.
bool TakeBreak();
void ResetBreak();

}  // namespace plat
