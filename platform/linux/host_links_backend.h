// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's side of the links a logging program keys through: the
// WinKeyer pseudo-terminal and the keyer server's UDP socket.
#pragma once
#include <poll.h>

#include "platform/host_config.h"

namespace plat {

// Opens what ZELTRAN_WINKEYER and ZELTRAN_KEYER_SERVER ask for; a link that
// cannot be had is reported by HostLinks() and the program goes on.
void HostLinksStart(const HostConfig& config);
// Closes both (and removes the pseudo-terminal's symbolic link).
void HostLinksStop();

// The descriptors to wait on for what the links bring, at most room of them
// put in fds; returns how many.  A link whose inbox is full is left out, so
// that bytes the program has not taken yet never make a wait spin.
int HostLinkPollFds(pollfd* fds, int room);
// Reads what has come, without waiting; true when something new came.
bool GatherHostLinks();

}  // namespace plat
