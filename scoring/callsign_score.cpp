// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/callsign_score.h"

#include <algorithm>

namespace {

// These functions keep no state: the answer of CallCopiedRight is passed by the run to CallPoints
// and NextCallCpm.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

int NextCallCpm(int cpm, bool right, bool repeated) {
  int next = cpm;
  if (!right) next -= kCallStepDownCpm;
  else if (!repeated) next += kCallStepUpCpm;
  // The limits apply after the step: a miss at 15 cpm gives 10, not 5.
  return std::clamp(next, 10, 250);
}

int CallPoints(std::string_view call, int cpm, bool right, bool repeated) {
  if (!right) return 0;
  const auto characters = static_cast<int>(std::count_if(call.begin(), call.end(), [](char c) { return c != '/'; }));
  // Multiplied before dividing, so little is lost: 5 characters at 105 cpm give 52, and 26 when
  // repeated.
  const int points = characters * cpm / 10;
  return repeated ? points / 2 : points;
}

bool CallCopiedRight(std::string_view call, std::string_view typed) {
  typed = Trimmed(typed);
  // Equal lengths keep typed[k] in range below; an empty call never counts as copied.
  if (typed.size() != call.size() || call.empty()) return false;
  for (std::size_t k = 0; k < call.size(); ++k)
    if (Upper(call[k]) != Upper(typed[k])) return false;
  return true;
}
