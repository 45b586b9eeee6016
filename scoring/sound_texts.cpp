// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/sound_texts.h"

#include <iterator>

#include "core/catalogue.h"

namespace {

// Holds the built-in English of one block of messages and fetches a text from the catalogue with
// that English handed along. The rows stand in the order of SoundText, since a text's place is its
// number less kFirstSoundText; a row out of order would show under the wrong name.
constexpr const char* kEnglish[] = {
    "W   Speeds:",
    "%1 wpm, effective %2 wpm (%3 cpm, spacing %4)",
    "T   Timing:",
    "own: 4 dots between characters, 9 between words",
    "standard: 3 dots between characters, 7 between words",
    "S   Device 1 sounds:",
    "a square wave, as the PC speaker does",
    "a clean sine",
    "F1-F5, W, T, S, B: change.  Esc: back.",
    "Character speed in wpm (Enter: as it is): ",
    "Effective speed in wpm (Enter: the same): ",
    "Set %1 cpm (%2 wpm), spacing %3: effective %4 wpm.",
    "Set %1 cpm (%2 wpm), spacing %3, standard timing: effective %4 wpm.",
    "New in lesson %1: %2   %3",
    "Listen to it %1 times; any key goes on.",
    "Not played on device %1, which keys outside equipment: F6 sends the lesson.",
    "Character speed out of range (2-48 wpm):",
    "Effective speed out of range (2-48 wpm):",
    "Give either --cpm or --wpm, not both.",
    "Give either --spacing or --effective, not both (or add --standard-timing).",
};

// Stops the build when a row is added on one side only. Two rows swapped still pass, so the order
// is kept by hand.
static_assert(std::size(kEnglish) == static_cast<std::size_t>(kSoundTextCount));

}  // namespace

// kEnd, or a number outside the block, gives "" instead of reading past the table.
const char* EnglishText(SoundText t) {
  int i = static_cast<int>(t) - kFirstSoundText;
  return i >= 0 && i < kSoundTextCount ? kEnglish[i] : "";
}

std::string Text(SoundText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}
