// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>

#include "platform/host.h"

namespace plat {
namespace {
std::array<void (*)(), 8> g_hooks{};
int g_hookCount = 0;
}  // namespace

void AtTerminate(void (*hook)()) {
  for (int i = 0; i < g_hookCount; ++i)
    if (g_hooks[i] == hook) return;
  if (g_hookCount < static_cast<int>(g_hooks.size())) g_hooks[g_hookCount++] = hook;
}

void RunTerminateHooks() {
  // Each hook runs once, latest first, even if a hook ends the program again.
  while (g_hookCount > 0) {
    void (*hook)() = g_hooks[--g_hookCount];
    hook();
  }
}

}  // namespace plat
