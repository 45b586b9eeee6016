// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of the real backend's UARTs: the ttys named by
// ZELTRAN_COM1 .. ZELTRAN_COM4.
#pragma once

#include "platform/host_config.h"

namespace plat {

// The devices behind COM1 .. COM4 (ZELTRAN_COMn; default /dev/ttyS<n-1>,
// "none" for no port), taken when a port is next opened.
void SetComDevices(const HostConfig& config);

// Stops the receive threads and closes the ttys; a later access opens them
// again.
void ReleaseUarts();

}  // namespace plat
