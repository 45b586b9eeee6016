// SPDX-License-Identifier: GPL-3.0-or-later
// Learning options files of any content: every value taken lies in its
// range (the band conditions' too), and what is taken is written and read
// back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/learning_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LearningOptionsState o = ParseLearningOptions(text);
  if (o.runGroups < 0 || o.runGroups > kMaxRunGroups || o.runMinutes < 0 || o.runMinutes > kMaxRunMinutes) std::abort();
  if (o.runGroups > 0 && o.runMinutes > 0) std::abort();
  const audio::BandConditions& b = o.band;
  if (b.noise && !(b.snrDb >= kMinSnrDb && b.snrDb <= kMaxSnrDb)) std::abort();
  if (b.qsbHz != 0 && !(b.qsbHz >= kMinQsbHz && b.qsbHz <= kMaxQsbHz)) std::abort();
  if (b.qrnLevel < 0 || b.qrnLevel > audio::kMaxQrnLevel || b.qrmStations < 0 || b.qrmStations > audio::kMaxQrmStations)
    std::abort();
  if (b.bandwidthHz < kMinBandwidthHz || b.bandwidthHz > kMaxBandwidthHz) std::abort();
  if (o.effectiveWpm < 0 || o.effectiveWpm > kMaxEffectiveWpm) std::abort();
  const std::string once = FormatLearningOptions(o);
  if (FormatLearningOptions(ParseLearningOptions(once)) != once) std::abort();
  return 0;
}
