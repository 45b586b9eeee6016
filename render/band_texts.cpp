/*
 * Looks up band-condition texts by number: the catalogue's text, turned from code page 437 into
 * UTF-8, when it carries one, else the built-in English.
 */
#include "render/band_texts.h"

#include <array>

#include "core/catalogue.h"
#include "platform/cp437.h"

namespace {

constexpr int kFirst = kTextSnrRange;
constexpr int kCount = kTextBandLast - kFirst + 1;

// One entry for each number of the block, in the enum's order, since the lookup indexes by n -
// kFirst.
constexpr std::array<std::string_view, kCount> kEnglish = {
    "Signal-to-noise ratio out of range (-10 to 60 dB):",
    "Fading bandwidth out of range (0.02-5 Hz):",
    "Static level out of range (0-10):",
    "Number of other stations out of range (0-8):",
    "Receiver bandwidth out of range (100-3000 Hz):",
    "Unknown band conditions (clean, quiet, evening, contest, polar or weakdx):",
};

}  // namespace

std::string_view BuiltInBandText(int n) {
  if (n < kFirst || n > kTextBandLast) return {};
  return kEnglish[static_cast<std::size_t>(n - kFirst)];
}

std::string BandTextFor(int n) {
  const std::string* carried = n >= kFirst && n <= kTextBandLast ? ExtraMessage(n) : nullptr;
  return carried != nullptr ? plat::Cp437ToUtf8(*carried) : std::string(BuiltInBandText(n));
}
