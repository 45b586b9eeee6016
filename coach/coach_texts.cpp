// SPDX-License-Identifier: GPL-3.0-or-later
#include "coach/coach_texts.h"

#include <array>

#include "core/catalogue.h"

namespace {

// Holds the built-in English of the sending coach and answers requests for a text by its CoachText
// number. A request goes through Text(), which hands the number, the English from this table and
// the values to CatalogueText(); that prefers the catalogue's line and fills in the values. The
// table is positional: each string must stand where its enumerator stands in CoachText, since
// nothing here names the pairing. A string added or moved on one side only shifts the texts after
// it.
constexpr std::array<std::string_view, kCoachTextCount> kEnglish = {
    "Sending coach",
    "The text to key (Enter alone: three groups of the current set):",
    "Letters, figures and signs with Morse; Esc: back.",
    "Key this:",
    "Key it with the hand key or the paddle.  Enter: done.  Esc: back.",
    "asked  %1",
    "read   %1",
    "Nothing was keyed.",
    "S: keep the edges in a file.  Any other key: back.",
    "File for the edges: ",
    "Edges kept in %1.",
    "The edges were not kept in %1: %2",
    "... and %1 more",
    "speed %1 wpm (%2 cpm)",
    "dash/dot ratio %1",
    "dash/dot ratio: no dot and dash to compare",
    "element gap %1 dots, spread %2 %",
    "character gap %1 dots, spread %2 %",
    "word gap %1 dots, spread %2 %",
    "element gap: none keyed",
    "character gap: none keyed",
    "word gap: none keyed",
    "score %1 (characters read right %2 %, timing %3 %)",
    "gap of %1 dots inside %2: read as %3",
    "gap of %1 dots between %2 and %3: read as %4",
    "dot of %1 dots in %2: read as %3",
    "dash of %1 dots in %2: read as %3",
    "%1 keyed as %2: read as %3",
    "%1 not keyed",
    "%1 keyed where nothing was asked",
    "timing good",
    "dashes too long for the dots (3.0 ideal)",
    "dots clipped: shorter than the gaps inside characters",
    "dashes too short for the dots (3.0 ideal)",
    "dots too long: longer than the gaps inside characters",
    "gaps inside characters too short (1 dot ideal)",
    "gaps inside characters too long: characters fall apart (1 dot ideal)",
    "gaps between characters too short: letters run together (3 dots ideal)",
    "gaps between characters too long (3 dots ideal)",
    "gaps between words too short: words run together (7 dots ideal)",
    "gaps between words too long (7 dots ideal)",
    "gaps uneven: a spread above 25 %",
    "Cannot read the edge file %1: %2",
    "%1, line %2: not an edge (milliseconds, a blank, then 1 or 0)",
    "%1, line %2: the time goes back",
    "%1, line %2: two key-down or two key-up edges in a row",
    "%1 holds no whole element (a key-down and its key-up)",
    "F5  Paddle keyer:",
    "off (one element a poll, as before)",
    "iambic A",
    "iambic B",
    "Ultimatic",
    "bug (automatic dots, hand dashes)",
    "%1, in paddle mode (Alt-0)",
    "Any key: back.",
    "The text is too long to align with the keying: judged as read.",
};

}  // namespace

// The enumerators count on from kFirstCoachText, so subtracting it gives the index: kTitle is 0,
// kAskText 1. A value outside the block, kEnd included, gives an empty view.
std::string_view EnglishText(CoachText t) {
  const int i = static_cast<int>(t) - kFirstCoachText;
  return i >= 0 && i < kCoachTextCount ? kEnglish[static_cast<std::size_t>(i)] : std::string_view();
}

// The English goes through the same filling in as a catalogue line. "element gap %1 dots, spread
// %2 %" with "1.1" and "12" becomes "element gap 1.1 dots, spread 12 %": a percent sign with no
// digit from 1 to 9 after it stays.
std::string Text(CoachText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}
