// SPDX-License-Identifier: GPL-3.0-or-later
// Word lists of any content: every word read is a run of bytes without
// blanks, in lower case, and the words written one a line read back the
// same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "training/word_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = ParseWordList(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string again;
  for (const std::string& w : words) {
    if (w.empty()) std::abort();
    for (char c : w)
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || (c >= 'A' && c <= 'Z')) std::abort();
    // A word that starts with # would read as a comment on a line of its own.
    if (w[0] != '#') again += w + "\n";
  }
  std::vector<std::string> kept;
  for (const std::string& w : words)
    if (w[0] != '#') kept.push_back(w);
  if (ParseWordList(again) != kept) std::abort();
  return 0;
}
