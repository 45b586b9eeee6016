// Sound output: the tones behind the speaker and the two DAC devices, all on
// one audio timeline shared with Delay (host.h), so every edge lands on an
// exact sample.
#pragma once
#include <cstdint>
#include <string>

#include "platform/audio/band_conditions.h"

namespace plat {

// The PC speaker: a square wave at hz until SpeakerOff.
void SpeakerOn(int hz);
void SpeakerOff();

// The speaker's carrier from the next tone on: a clean sine instead of the
// square wave (the default), for ears that find the square harsh.
void SetSpeakerSine(bool sine);

// The DAC devices: the 13-step sine staircase at hz until SineOff.
void SineOn(int hz);
void SineOff();

// Band conditions around everything the sound card plays, from now until
// BandOff: the output then sounds all the time, noise and other stations
// between the elements too, faded in and out.  hz: the tone they surround;
// carrier: the signal's (for the power its ratio is measured against).
void BandOn(const audio::BandConditions& c, int hz, audio::Wave carrier, std::uint64_t seed);
void BandOff();

// One line for the user when the sound output chosen cannot be had ("" when
// sound works), naming the output; shown once at start-up.
std::string SoundStatus();

// One line for the user when the output has changed since the last call:
// it failed in the middle of the run (the sound server went away, the disk
// of a recording is full) or came back; "" when nothing changed.  Shown at
// the next prompt.
std::string TakeSoundNotice();

}  // namespace plat
