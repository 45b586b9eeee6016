// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/host_link_texts.h"

#include <iterator>

#include "core/catalogue.h"
#include "platform/host_links.h"

namespace {

// EnglishText uses a value's offset in HostLinkText as the index here, so the entries must keep
// the enum's order; the size check below would not notice two swapped lines.
constexpr const char* kEnglish[] = {
    "WinKeyer host protocol on %1",
    "No WinKeyer pseudo-terminal: %1.",
    "Keyer server on UDP %1",
    "No keyer server on %1: %2.",
    "%1=%2 is not understood: see zeltran(1).",
};

static_assert(std::size(kEnglish) == static_cast<std::size_t>(kHostLinkTextCount));

}  // namespace

const char* EnglishText(HostLinkText t) {
  int i = static_cast<int>(t) - kFirstHostLinkText;
  // A value outside the block gives an empty text instead of a read past the array; kServerOn, for
  // instance, has offset 2 and gives the third entry.
  return i >= 0 && i < kHostLinkTextCount ? kEnglish[i] : "";
}

std::string Text(HostLinkText t, std::initializer_list<std::string> values) {
  return CatalogueText(static_cast<int>(t), EnglishText(t), values);
}

std::string HostLinkLines() {
  const plat::HostLinkStatus s = plat::HostLinks();
  std::string lines;
  auto add = [&lines](const std::string& line) { lines += (lines.empty() ? "" : "\n") + line; };
  // Each link adds at most one line: a value not understood comes first, then success, then
  // failure, and nothing when all three are unset.
  if (s.winkeyerBad) add(Text(HostLinkText::kValueNotUnderstood, {"ZELTRAN_WINKEYER", s.winkeyerValue}));
  else if (!s.winkeyerPath.empty()) add(Text(HostLinkText::kWinkeyerOn, {s.winkeyerPath}));
  else if (!s.winkeyerError.empty()) add(Text(HostLinkText::kWinkeyerFailed, {s.winkeyerError}));
  if (s.serverBad) add(Text(HostLinkText::kValueNotUnderstood, {"ZELTRAN_KEYER_SERVER", s.serverValue}));
  else if (!s.serverAddress.empty()) add(Text(HostLinkText::kServerOn, {s.serverAddress}));
  else if (!s.serverError.empty()) add(Text(HostLinkText::kServerFailed, {s.serverValue, s.serverError}));
  return lines;
}
