// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's choices that go beyond the settings record: how group
// characters are drawn, whether a run ends by itself, and whether weak
// characters come more often; the timing of the gaps, and the sound of
// the speaker.  Kept in a small text file of their own in
// the working folder, so the settings file keeps its layout.
#pragma once
#include <string>
#include <string_view>

#include "platform/audio/band_conditions.h"

// How the paddle keys when paddle mode is on: as it always has (one element
// a poll), or through the keyer, with dot and dash memory.
enum class KeyerMode : int { kOff, kIambicA, kIambicB, kUltimatic, kBug };
inline constexpr int kKeyerModeCount = 5;

struct LearningOptionsState {
  bool freeDraw = false;  // every group character drawn on its own, repeats allowed
  int runGroups = 0;      // a run ends by itself after this many groups (0: no limit)
  int runMinutes = 0;     // or after this many minutes (0: no limit)
  bool drillWeak = false; // characters the history shows as weak come more often
  bool standardTiming = false;  // 3 and 7 dots between characters and words, not 4 and 9
  int effectiveWpm = 0;         // with standard timing, the gaps stretched to this speed (0: none)
  bool speakerSine = false;     // device 1 sounds a clean sine, not the speaker's square wave
  KeyerMode keyer = KeyerMode::kOff;
  audio::BandConditions band;  // heard around a run's groups (off: clean)
};

extern LearningOptionsState LearningOptions;

inline constexpr const char* kOptionsFileName = "ZELTRAN.OPT";
inline constexpr int kMaxRunGroups = 9999;
inline constexpr int kMaxRunMinutes = 600;
inline constexpr int kMaxEffectiveWpm = 48;

// The word of a keyer mode in ZELTRAN.OPT ("keyer iambic-b").
const char* KeyerModeWord(KeyerMode m);

// The ranges of the band conditions' parts, as --render takes them.
inline constexpr double kMinSnrDb = -10, kMaxSnrDb = 60;
inline constexpr double kMinQsbHz = 0.02, kMaxQsbHz = 5;
inline constexpr int kMinBandwidthHz = 100, kMaxBandwidthHz = 3000;

// "draw free", "run groups 50", "drill on", "timing standard",
// "effective 12", "speaker sine", "keyer iambic-b": one option a line; the
// band conditions as "band off", or a line for each part that is on ("band
// snr 12", "band qsb 0.2", "band flutter", "band qrn 6", "band qrm 4") and
// "band width 500".
std::string FormatLearningOptions(const LearningOptionsState& o);
// Lines it does not know, and values out of range, are passed over.
LearningOptionsState ParseLearningOptions(std::string_view text);

// Reads ZELTRAN.OPT at start-up, silently; a missing file leaves the
// defaults, and a line far longer than any option is passed over.
void LoadLearningOptions();
// Writes ZELTRAN.OPT; false, with the reason, when it could not.
bool SaveLearningOptions(std::string& why);
