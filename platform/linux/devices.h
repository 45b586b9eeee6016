// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's devices behind the ports and the keyer interrupt.
#pragma once

#include "platform/host_config.h"

namespace plat {

// Gives the devices their settings: the keyer daemon, the serial ports and
// the printer (taken when each is next opened), and where the sound-card
// probe finds a card (ZELTRAN_SOUNDCARD); call after the sound output has
// been opened.
void ConfigureDevices(const HostConfig& config);

// The keyer daemon's address (ZELTRAN_KEYER; default 127.0.0.1:6789, "none"
// for no daemon), taken when the driver next connects: at its first use,
// and again after ReleaseSerialLines.
void SetKeyerDaemon(const HostConfig& config);

// Closes the serial lines and the keyer socket.
void ReleaseSerialLines();

}  // namespace plat
