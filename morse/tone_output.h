// SPDX-License-Identifier: GPL-3.0-or-later
// The output devices behind the element operations: the sine table of the
// two DAC devices, the keying lines, the keyer driver and the transmission
// bracket.
#pragma once
#include <array>
#include <cstdint>

#include "platform/keyer.h"

// S1..S13 of one sine cycle around 128 (index 0 unused).
extern std::array<std::uint8_t, 14> SineTable;

// The register set handed to the keyer driver on every call of the sender.
extern plat::Registers DriverRegisters;

void DacBurst(std::int32_t durationMs, std::int32_t toneHz);
void SoundCardBurst(std::int32_t durationMs, std::int32_t toneHz);
void BeginTransmission();
void EndTransmission();
void InitMorseEngine();

// Calls keyer function fn (AH = CCh, AL = fn) with DriverRegisters.
void KeyerDriver(std::uint8_t fn);
// On device 5, Escape has ended a wait of the keyer in this transmission
// and still waits to be read: the rest of the transmission, up to where the
// run stops at the Escape, is neither keyed nor shown.  The same holds for
// an Escape while the speaker sounds what is left of a transmission whose
// keyer was given up.
bool KeyerStopped();

// DTR and RTS of the serial port at Settings.keyingPort, changing only
// their own bit of the modem control register.
void SetDtr(bool on);
void SetRts(bool on);

// Builds the sine table from the one formula of its steps, the one the
// audio timeline plays the staircase by (audio::SineTableValue).
void BuildSineTable();
