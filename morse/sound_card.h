// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a sound card by resetting its DSP, and writing bytes to it.
#pragma once
#include <cstdint>

extern std::uint16_t SoundCardBase;
std::uint16_t DspResetPort();
std::uint16_t DspReadPort();
std::uint16_t DspWritePort();

// Start-up step: the default base 220h and the ports derived from it.
void InitSoundCardModule();

// 0 when a card answered (its base is then in SoundCardBase), 1 when none.
int ProbeSoundCard();

// Writes a byte once the DSP can take it.  A DSP still busy after a short
// time is taken as gone: false, nothing written.
bool DspWrite(std::uint16_t port, std::uint8_t value);

// The start-up line naming the card's base port, when one answers.
void ReportSoundCard();
