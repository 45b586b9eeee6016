// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/groups.h"

#include "core/learning_options.h"
#include "core/settings.h"
#include "training/random_groups.h"

std::string DrawGroups(std::string_view set, int n, const GroupDraw& draw) {
  // The run's own drawing reads the set and the learning options, as a run
  // does: both are set for the draw and put back after it.
  const std::string saved = Settings.characterSet;
  const LearningOptionsState options = LearningOptions;
  Settings.characterSet = std::string(set);
  LearningOptions.freeDraw = draw.freeDraw;
  LearningOptions.drillWeak = draw.weights.has_value();
  if (draw.weights) SetDrillWeights(*draw.weights);
  RepeatGuard guard = NewRepeatGuard();
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * 6);
  for (int g = 0; g < n; ++g) {
    for (int k = 0; k < 5; ++k) out.push_back(static_cast<char>(DrawGroupCharacter(guard)));
    out.push_back(' ');
  }
  if (draw.weights) ClearDrillWeights();
  LearningOptions = options;
  Settings.characterSet = saved;
  return out;
}
