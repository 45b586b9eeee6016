// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/run_conditions.h"

#include <cstdint>

#include "core/learning_options.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "platform/random.h"
#include "platform/sound.h"
#include "training/sent_text.h"

namespace {

// Puts the band conditions on for a run and takes them off after it. The flag is set only once
// plat::BandOn has been called, so EndRunConditions does nothing after a run that had no band.
bool BandIsOn = false;

}  // namespace

void BeginRunConditions() {
  const audio::BandConditions& band = LearningOptions.band;
  const int device = Settings.device;
  const bool sounds = device == kSpeaker || device == kParallelDac || device == kSoundCardDac;
  if (!audio::BandActive(band) || !sounds) return;
  const audio::Wave carrier = device == kSpeaker ? audio::Wave::Square : audio::Wave::Staircase;
  // Two 30-bit draws, the first shifted up by 30, make a 60-bit seed with no overlapping bits.
  const auto seed = (static_cast<std::uint64_t>(plat::Random(1 << 30)) << 30) ^
                    static_cast<std::uint64_t>(plat::Random(1 << 30));
  plat::BandOn(band, Settings.toneHz, carrier, seed);
  BandIsOn = true;
  NoteConditions(audio::BandConditionsName(band));
}

void EndRunConditions() {
  if (!BandIsOn) return;
  plat::BandOff();
  BandIsOn = false;
}
