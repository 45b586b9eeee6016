// SPDX-License-Identifier: GPL-3.0-or-later
// Keys a text as Morse through the platform's sound calls, timed by Delay as
// the sender times it, for the tests and benchmarks of the real backends.
#pragma once
#include <string>

#include "platform/host.h"
#include "platform/sound.h"
#include "tests/common/wav.h"

namespace wavtest {

// On the speaker (a square wave) or, with sine, the DAC's staircase, at hz.
inline void KeyOnPlatform(const std::string& text, int dotMs, int hz, bool sine) {
  KeyMorse(
      text, dotMs, [&] { sine ? plat::SineOn(hz) : plat::SpeakerOn(hz); },
      [&] { sine ? plat::SineOff() : plat::SpeakerOff(); }, [](int ms) { plat::Delay(ms); });
}

}  // namespace wavtest
