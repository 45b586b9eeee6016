// SPDX-License-Identifier: GPL-3.0-or-later
// A copy of any bytes against any sent text (the input split at its first
// NUL): the alignment accounts for every character of both, once, and a
// history line of any bytes is either refused or written back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scoring/copy_score.h"
#include "scoring/history.h"

namespace {

std::size_t NonBlank(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += c != ' ' && c != '\t' && c != '\r' && c != '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t cut = all.find('\0');
  std::string_view sent = all.substr(0, cut == std::string_view::npos ? all.size() / 2 : cut);
  std::string_view copy = all.substr(std::min(all.size(), sent.size() + 1));
  CopyScore s = ScoreCopy(sent, copy);
  if (static_cast<std::size_t>(s.sent) != NonBlank(sent)) std::abort();
  if (static_cast<std::size_t>(s.correct + s.wrong + s.extra) != NonBlank(copy)) std::abort();
  if (s.sent != s.correct + s.wrong + s.missed) std::abort();
  int accuracy = AccuracyPercent(s);
  if (accuracy < 0 || accuracy > 100) std::abort();
  const WordTally words = CountWords(s);
  if (words.right > words.sent || words.sent + words.extra != static_cast<int>(s.groups.size())) std::abort();
  const int wordAccuracy = WordAccuracyPercent(words);
  if (wordAccuracy < 0 || wordAccuracy > 100) std::abort();

  CheckRecord r;
  if (ParseRecord(all, r)) {
    CheckRecord again;
    if (!ParseRecord(FormatRecord(r), again) || FormatRecord(again) != FormatRecord(r)) std::abort();
    if (r.correct > r.sent || r.wordsRight > r.wordsSent) std::abort();
  }
  return 0;
}
