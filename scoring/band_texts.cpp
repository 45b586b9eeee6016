// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/band_texts.h"

#include <iterator>

#include "core/catalogue.h"
#include "scoring/texts.h"

namespace {

// The table holds one line for each BandText, in the order of the enumeration. EnglishText turns a
// text's number into an index by taking off kFirstBandText, and Text hands that English to the
// catalogue lookup along with the number. Because only the position ties a line to its name, a
// text must be inserted at the same place in both.
constexpr const char* kEnglish[] = {
    "Signal-to-noise ratio out of range (-10 to 60 dB):",
    "Fading bandwidth out of range (0.02-5 Hz):",
    "Static level out of range (0-10):",
    "Number of other stations out of range (0-8):",
    "Receiver bandwidth out of range (100-3000 Hz):",
    "Unknown band conditions (clean, quiet, evening, contest, polar or weakdx):",
    "Band conditions",
    "Conditions as on the air, keys 1 to 6:",
    "clean",
    "quiet band",
    "summer evening: QRN",
    "contest: QRM",
    "polar path: flutter",
    "weak DX: 0 dB and deep QSB",
    "Or each part on its own:",
    "F1  Noise, signal to noise in 500 Hz:",
    "F2  Slow fading (QSB):",
    "F3  Auroral flutter:",
    "F4  Static crashes (QRN):",
    "F5  Other stations (QRM):",
    "F6  Receiver filter:",
    "off",
    "on",
    "%1 dB",
    "%1 Hz",
    "level %1 of 10",
    "%1 at once",
    "Now: %1.",
    "set by hand",
    "Heard around the groups of a run (F6) on the speaker and the DAC devices;",
    "each check is filed under them, and Alt-P and zeltran --stats tell them apart.",
    "Signal to noise in dB (-10 to 60; 99: no noise): ",
    "Fading bandwidth in hundredths of a hertz (0: none, 2 to 500): ",
    "Static level (0: none, 1 to 10): ",
    "Other stations at once (0: none, 1 to 8): ",
    "Receiver filter width in Hz (100 to 3000): ",
    "1-6: conditions.  F1-F6: change.  Esc or any other key: back.",
    "B   Band conditions:",
    "Clean: %1 checks, %2 %.  In band conditions: %3 checks, %4 %.",
};

// This catches a line too many or too few, but not two lines that have changed places.
static_assert(std::size(kEnglish) == static_cast<std::size_t>(kBandTextCount));

}  // namespace

const char* EnglishText(BandText t) {
  const int i = static_cast<int>(t) - kFirstBandText;
  // kTitle is six past the first text and so gives "Band conditions". A number outside the block,
  // kEnd included, gives an empty string instead of reading past the table.
  return i >= 0 && i < kBandTextCount ? kEnglish[i] : "";
}

std::string Text(BandText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}

std::string PresetName(int i) {
  // A number outside 0..5 gets the name of preset 0. The addition below relies on the six preset
  // names standing together in BandText.
  if (i < 0 || i > 5) i = 0;
  return Text(static_cast<BandText>(static_cast<int>(BandText::kPresetClean) + i));
}
