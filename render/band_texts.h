// The render mode's texts for band conditions: a block of their own,
// numbered on from the render mode's texts, carried by a catalogue in the
// same way (what it does not carry is shown in the built-in English).
#pragma once
#include <string>
#include <string_view>

#include "render/render_texts.h"

enum BandText {
  kTextSnrRange = kTextLast + 1,
  kTextQsbRange,
  kTextQrnRange,
  kTextQrmRange,
  kTextBandwidthRange,
  kTextUnknownBand,
  kTextBandLast = kTextUnknownBand,
};

// The built-in English of n, or "" for a number outside the block.
std::string_view BuiltInBandText(int n);

// Text n for the user, in UTF-8: the catalogue's, else the built-in English.
std::string BandTextFor(int n);
