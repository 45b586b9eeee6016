// Sound output: the tones behind the speaker and the two DAC devices, all on
// one audio timeline shared with Delay (host.h), so every edge lands on an
// exact sample.
#pragma once
#include <string>

namespace plat {

// The PC speaker: a square wave at hz until SpeakerOff.
void SpeakerOn(int hz);
void SpeakerOff();

// The DAC devices: the 13-step sine staircase at hz until SineOff.
void SineOn(int hz);
void SineOff();

// One line for the user when no sound device could be opened ("" when sound
// works); shown once at start-up.
std::string SoundStatus();

}  // namespace plat
