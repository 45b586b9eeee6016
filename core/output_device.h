// SPDX-License-Identifier: GPL-3.0-or-later
// The output devices a setting chooses among, by the numbers the settings
// file stores.
#pragma once
#include <cstdint>

// Output devices held in Settings.device.
enum OutputDevice : std::int16_t {
  kSpeaker = 1,
  kParallelDac = 2,
  kModemController = 3,
  kKeyingLines = 4,
  kKeyerDriver = 5,
  kSoundCardDac = 6,
};
