// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/learning_options.h"
#include "core/settings.h"

namespace {

// PARIS: P .--. A .- R .-. I .. S ... holds 14 elements (10 dots and 4
// dashes) and 9 silences inside its characters: 31 dot lengths.
constexpr int kParisElementDots = 31;
constexpr int kParisCharacters = 5;

// The waits are 16-bit unsigned multiples of the dot, as the millisecond
// wait takes them.
int Dots(int n, int dotMs) { return static_cast<std::uint16_t>(n * dotMs); }

}  // namespace

MorseTiming ProgramTiming(int dotMs, int spacing) {
  MorseTiming t;
  t.dotMs = dotMs;
  t.characterGapMs = Dots(3, dotMs);
  t.wordGapMs = Dots(5, dotMs);
  t.spacingMs = Dots(spacing, dotMs);
  return t;
}

MorseTiming StandardTiming(int dotMs, int spacing, int effectiveWpm) {
  MorseTiming t;
  t.dotMs = dotMs;
  t.spacingMs = Dots(spacing, dotMs);
  // The gaps of one word: four between its characters and one word gap,
  // 19 dot lengths at the character speed.
  double gapsMs = 19.0 * dotMs;
  if (effectiveWpm > 0) {
    const double word = 60000.0 / effectiveWpm;
    gapsMs = std::max(gapsMs, word - static_cast<double>(kParisElementDots) * dotMs);
  }
  const auto between = static_cast<int>(std::lround(3.0 * gapsMs / 19.0));
  const auto word = static_cast<int>(std::lround(7.0 * gapsMs / 19.0));
  // The sender has already waited a dot after the last element; a space
  // comes after the gap that ended the character before it.
  t.characterGapMs = between - dotMs;
  t.wordGapMs = word - between;
  return t;
}

MorseTiming CurrentTiming() {
  if (LearningOptions.standardTiming) return StandardTiming(Settings.dotMs, Settings.spacing, LearningOptions.effectiveWpm);
  return ProgramTiming(Settings.dotMs, Settings.spacing);
}

std::int64_t ParisMs(const MorseTiming& t) {
  return static_cast<std::int64_t>(kParisElementDots + kParisCharacters) * t.dotMs +
         kParisCharacters * static_cast<std::int64_t>(t.characterGapMs) + t.wordGapMs +
         (kParisCharacters + 1) * static_cast<std::int64_t>(t.spacingMs);
}

double CharacterWpmOf(int dotMs) { return dotMs > 0 ? 1200.0 / dotMs : 0.0; }

double EffectiveWpmOf(const MorseTiming& t) {
  const std::int64_t ms = ParisMs(t);
  return ms > 0 ? 60000.0 / static_cast<double>(ms) : 0.0;
}

std::int16_t CpmForWpm(int wpm) {
  // A dot of 1200 / wpm ms is the dot of 6250 / cpm ms; of the speeds whose
  // whole-millisecond dot comes nearest, the one nearest 6250 / dot.
  const double exact = 6250.0 * wpm / 1200.0;
  std::int16_t best = 10;
  double bestOff = 1e9, bestCpmOff = 1e9;
  for (int cpm = 10; cpm <= 250; ++cpm) {
    const double off = std::abs(CharacterWpmOf(DeriveDotMs(static_cast<std::int16_t>(cpm))) - wpm);
    const double cpmOff = std::abs(cpm - exact);
    if (off < bestOff - 1e-9 || (off < bestOff + 1e-9 && cpmOff < bestCpmOff)) {
      best = static_cast<std::int16_t>(cpm);
      bestOff = off;
      bestCpmOff = cpmOff;
    }
  }
  return best;
}

std::int16_t SpacingForEffectiveWpm(int dotMs, int effectiveWpm) {
  std::int16_t best = 0;
  double bestOff = 1e9;
  for (int s = 0; s <= 30; ++s) {
    const double off = std::abs(EffectiveWpmOf(ProgramTiming(dotMs, s)) - effectiveWpm);
    if (off < bestOff) best = static_cast<std::int16_t>(s), bestOff = off;
  }
  return best;
}
