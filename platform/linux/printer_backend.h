// SPDX-License-Identifier: GPL-3.0-or-later
// LPT1 of the real backend: the device or file named by ZELTRAN_LPT1.
#pragma once

#include "platform/host_config.h"

namespace plat {

// The device behind LPT1 (default /dev/lp0; "none" for no printer), taken
// at each PrinterOpen.
void SetPrinterDevice(const HostConfig& config);

}  // namespace plat
