// SPDX-License-Identifier: GPL-3.0-or-later
// One character byte into timed Morse on the selected output device.
#pragma once
#include <cstdint>

void SendMorse(std::uint8_t ch);
void SendAndEcho(std::uint8_t ch);
void PlayElements(const char* elements);
void SendDot();
void SendDash();
void CharacterGap();
void WordGap();

// The device in use keys single elements of any length itself (speaker,
// the DAC devices, the keying lines), so that a sender of its own timing
// can key on it element by element; the others key whole characters.
bool DeviceKeysElements();
// One mark of onMs on such a device and the silence of offMs after it.
void SendMark(int onMs, int offMs);
// Holds such a device keyed (a tone, DTR) until KeyDown(false).
void KeyDown(bool down);
