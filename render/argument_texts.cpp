// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/argument_texts.h"

#include <array>

#include "core/catalogue.h"
#include "platform/cp437.h"

namespace {

// Chooses the wording of a message: the catalogue's text if ExtraMessage returns one, else the
// English built in here.
constexpr int kCount = kArgumentTextLast - kFirstArgumentText + 1;

// Entries must stay in ArgumentText order, since n - kFirstArgumentText is the index.
constexpr std::array<std::string_view, kCount> kEnglish = {
    "The answer key would be written over the audio file:",
    "Seed out of range (0-18446744073709551615):",
    "Lesson out of range (1-40):",
};

}  // namespace

std::string_view BuiltInArgumentText(int n) {
  if (n < kFirstArgumentText || n > kArgumentTextLast) return {};
  return kEnglish[static_cast<std::size_t>(n - kFirstArgumentText)];
}

std::string ArgumentTextFor(int n) {
  // A number outside the block skips the catalogue and ends as an empty string.
  const std::string* carried = n >= kFirstArgumentText && n <= kArgumentTextLast ? ExtraMessage(n) : nullptr;
  return carried != nullptr ? plat::Cp437ToUtf8(*carried) : std::string(BuiltInArgumentText(n));
}
