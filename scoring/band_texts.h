// The texts of band conditions: the render mode's refusals of their
// options and the learner's page of them.  A block of their own, numbered
// on from the render mode's texts (render/render_texts.h, which checks that
// this block follows its own); a catalogue may carry them there, and what
// it does not carry is shown in the built-in English.  "%1".. stand for the
// values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "scoring/texts.h"

// How many texts the render mode's block holds (kTextLast - kTextCannotReadInput + 1).
inline constexpr int kRenderTextCount = 28;

enum class BandText : int {
  kSnrRange = kFirstLearnText + kLearnTextCount + kRenderTextCount,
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

// The text from the catalogue (code page 437), or its built-in English,
// with %1.. replaced.
std::string Text(BandText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(BandText t);

// The learner's name of preset i (0..5, as audio::BandPresetAt numbers them).
std::string PresetName(int i);
