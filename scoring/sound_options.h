// SPDX-License-Identifier: GPL-3.0-or-later
// The learning options about what is heard, on the Alt-O screen: the
// speeds in words per minute (W), the timing of the gaps (T) and the sound
// of device 1 (S).
#pragma once
#include <cstdint>
#include <string>

// Draws the three option lines from `firstRow` on.
void DrawSoundOptions(int firstRow);

// Acts on a key of the screen; false for a key that is not one of these.
// A speed asked for is read on `promptRow`; `said` gets what was set, for
// the note under the options ("" when nothing needs saying).
bool SoundOptionKey(std::uint8_t ch, int promptRow, std::string& said);

// Puts the speaker's sound chosen into effect (at start-up and on a change).
void ApplySpeakerSound();
