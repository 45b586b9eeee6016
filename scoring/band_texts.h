// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of band conditions: the render mode's refusals of their
// options and the learner's page of them.  A block of their own; a
// catalogue may carry them in their place among the blocks of texts
// (core/text_blocks.h), and what
// it does not carry is shown in the built-in English.  "%1".. stand for the
// values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "core/text_blocks.h"

enum class BandText : int {
  kSnrRange = text_block::kBand,
  kQsbRange,
  kQrnRange,
  kQrmRange,
  kBandwidthRange,
  kUnknownBand,
  kTitle,
  kPresetsHead,
  kPresetClean,
  kPresetQuiet,
  kPresetEvening,
  kPresetContest,
  kPresetPolar,
  kPresetWeak,
  kPartsHead,
  kPartNoise,
  kPartQsb,
  kPartFlutter,
  kPartQrn,
  kPartQrm,
  kPartWidth,
  kValueOff,
  kValueOn,
  kValueDb,
  kValueHz,
  kValueLevel,
  kValueStations,
  kNowPreset,
  kNowCustom,
  kHelp1,
  kHelp2,
  kAskSnr,
  kAskQsb,
  kAskQrn,
  kAskQrm,
  kAskWidth,
  kKeys,
  kOptionsLine,
  kProgressInBand,
  kEnd
};

inline constexpr int kFirstBandText = static_cast<int>(BandText::kSnrRange);
inline constexpr int kBandTextCount = static_cast<int>(BandText::kEnd) - kFirstBandText;
static_assert(kBandTextCount == text_block::kBandCount);

// The text from the catalogue (code page 437), or its built-in English,
// with %1.. replaced.
std::string Text(BandText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(BandText t);

// The learner's name of preset i (0..5, as audio::BandPresetAt numbers them).
std::string PresetName(int i);
