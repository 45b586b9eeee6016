// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_models/board.h"

#include "platform/port_models.h"

namespace plat {
namespace port_models {

PortDevices& Devices() {
  // Constructed once, on the first call, even when several threads arrive together.
  static PortDevices devices;
  return devices;
}

}  // namespace port_models

using namespace port_models;

void SetDspStuck(bool stuck) {
  PortDevices& devices = Devices();
  std::lock_guard<std::mutex> lock(devices.mu);
  devices.state.dsp.stuck = stuck;
}

void ResetPorts() {
  PortDevices& devices = Devices();
  {
    std::lock_guard<std::mutex> lock(devices.mu);
    // The mutex and condition sit outside DeviceState, so they survive while vectors, flags, the
    // served count and the trace start over.
    devices.state = DeviceState{};
    // Not part of DeviceState, so the assignment above leaves it untouched.
    devices.dspBase = 0;
  }
  devices.changed.notify_all();
  UartHostReset();
}

}  // namespace plat
