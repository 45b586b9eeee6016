// SPDX-License-Identifier: GPL-3.0-or-later
// The game port of the real backend: a Linux joystick device, or the CTS and
// DSR lines of a serial port, chosen by ZELTRAN_GAMEPORT.
#pragma once

#include "platform/host_config.h"

namespace plat {

// Opens the device named by ZELTRAN_GAMEPORT (default /dev/input/js0;
// "none" for no game port).  A missing device reads as nothing pressed.
void GamePortStart(const HostConfig& config);
void GamePortStop();

// Reads what the device has reported; true when the switch state changed.
bool PollGamePort();

// A descriptor to wait on for switch changes, or -1.
int GamePortFd();
// For devices that must be polled (serial lines): milliseconds until the
// next poll is due, else -1.
int GamePortPollMs();

}  // namespace plat
