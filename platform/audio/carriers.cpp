// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/carriers.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace audio {
namespace {

// The staircase levels, SineTable values less the midpoint, over 128.
const std::array<double, 13>& StaircaseLevels() {
  static const std::array<double, 13> levels = [] {
    std::array<double, 13> l{};
    for (int i = 1; i <= 13; ++i) l[static_cast<std::size_t>(i - 1)] = (SineTableValue(i) - 128) / 128.0;
    return l;
  }();
  return levels;
}

// One cycle of a carrier that depends on the phase alone (the staircase
// and the sine), one value per phase step of 1/rate of a cycle: the phase is
// exact, so the table holds every value the carrier takes.  The sine's
// values are floats; the staircase levels have eight significant bits, so
// a float holds them exactly too.  Built once per wave and rate on each
// thread (the playback thread has its own); a few are kept, for a thread
// that generates at more than one rate.
struct CarrierCycle {
  Wave wave = Wave::Flat;
  int rate = 0;
  std::vector<float> values;
};

}  // namespace

const float* CycleFor(Wave wave, int rate) {
  if (wave != Wave::Staircase && wave != Wave::Sine) return nullptr;
  constexpr std::size_t kKept = 4;
  thread_local std::array<CarrierCycle, kKept> kept;
  thread_local std::size_t nextSlot = 0;
  for (const CarrierCycle& c : kept)
    if (c.rate == rate && c.wave == wave) return c.values.data();
  CarrierCycle& c = kept[nextSlot];
  nextSlot = (nextSlot + 1) % kKept;
  c.wave = wave;
  c.rate = rate;
  c.values.resize(static_cast<std::size_t>(rate));
  for (int p = 0; p < rate; ++p) {
    float v = 0;
    if (wave == Wave::Sine) {
      v = static_cast<float>(std::sin(2.0 * std::numbers::pi * p / rate));
    } else {
      const int step = static_cast<int>((static_cast<std::int64_t>(p) * 13) / rate);  // 0..12
      v = static_cast<float>(StaircaseLevels()[static_cast<std::size_t>(step)]);
    }
    c.values[static_cast<std::size_t>(p)] = v;
  }
  return c.values.data();
}

int SineTableValue(int i) {
  return static_cast<int>(std::lround(128.0 + 128.0 * std::sin(2.0 * std::numbers::pi * i / 13.0)));
}

}  // namespace audio
