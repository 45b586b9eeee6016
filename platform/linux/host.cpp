// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's way out: every path that ends the program gives the
// devices and the terminal back first.
#include <cstdlib>

#include "platform/host.h"
#include "platform/linux/devices.h"
#include "platform/linux/gameport_backend.h"
#include "platform/linux/host_links_backend.h"
#include "platform/linux/sound_backend.h"
#include "platform/linux/terminal.h"

namespace plat {

void ReleaseDevices() {
  RunTerminateHooks();
  SoundShutdown();
  ReleaseSerialLines();
  HostLinksStop();
  GamePortStop();
  TerminalStop();
}

[[noreturn]] void Terminate(int code) {
  ReleaseDevices();
  std::exit(code);
}

}  // namespace plat
