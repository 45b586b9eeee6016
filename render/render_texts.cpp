// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/render_texts.h"

#include <array>
#include <cstdio>

#include "core/catalogue.h"
#include "platform/cp437.h"

namespace {

// A text's number minus this is its index in kEnglish, so the enum must run without gaps.
constexpr int kFirst = kTextCannotReadInput;
// Both ends count, hence the + 1. A text added to the enum must also move kTextLast and raise
// text_block::kRenderCount, or the assertion below stops the build.
constexpr int kCount = kTextLast - kFirst + 1;
// The band conditions' texts are numbered on from these.

static_assert(kTextLast - kTextCannotReadInput + 1 == text_block::kRenderCount);

// Entries stand in the order of RenderText. Only an excess entry fails to compile: a missing one
// leaves an empty text at the end, and two swapped ones show the wrong message.
constexpr std::array<std::string_view, kCount> kEnglish = {
    "Cannot read the input:",
    "The input is not text, it holds a control byte:",
    "The input is not UTF-8 text (--cp437 reads code page 437):",
    "Characters with no Morse code were skipped:",
    "Characters with no Morse code (--strict refuses them):",
    "Unknown audio file type (.wav, .flac, .ogg, .opus or .mp3):",
    "Cannot write the audio file:",
    "Cannot write the answer key:",
    "Speed out of range (10-250 cpm):",
    "Tone out of range (50-10000 Hz):",
    "Extra spacing out of range (0-30 dots):",
    "Sample rate out of range (8000-192000 Hz):",
    "The tone must stay below half the sample rate:",
    "Unknown waveform (sine, square or staircase):",
    "Number of groups out of range (1-32767):",
    "Lesson out of range (1 and more; 40 and more take the whole order):",
    "The set holds characters with no Morse code:",
    "Unknown option:",
    "This option needs a value:",
    "Not a whole number:",
    "No output file: give -o OUT.",
    "Rendering",
    "The text has nothing to send.",
    "This audio file type does not take the sample rate:",
    "This option goes only with --groups:",
    "Give either a text or --groups, not both.",
    "Give either --set or --lesson, not both.",
    "More than one input file:",
};

}  // namespace

// The view points into string literals, so it stays valid for the whole run.
std::string_view BuiltInRenderText(int n) {
  if (n < kFirst || n > kTextLast) return {};
  return kEnglish[static_cast<std::size_t>(n - kFirst)];
}

void LoadRenderTexts(std::string_view bytes) {
  // The catalogue's own reader: what lies after a complete catalogue's
  // seventy messages, numbered on from 71.
  ParseCatalogue(bytes);
}

void LoadRenderTextsFromWorkingFolder() { LoadCatalogue(); }

// A carried text wins even when it is empty, since only a null pointer falls back to the English.
// A number outside the render range skips the catalogue and gives an empty string.
std::string Text(int n) {
  const std::string* carried = n >= kFirst && n <= kTextLast ? ExtraMessage(n) : nullptr;
  return carried != nullptr ? plat::Cp437ToUtf8(*carried) : std::string(BuiltInRenderText(n));
}
