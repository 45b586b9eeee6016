// SPDX-License-Identifier: GPL-3.0-or-later
// Reads Morse back from measured tones: each tone a dot or a dash by its
// length against the dot, each silence inside a character, between
// characters or between words by its length.  For the program's own
// timing and the standard one alike; characters the table does not know
// come out as '#'.
#pragma once
#include <string>
#include <vector>

#include "tests/common/wav.h"

namespace morsetest {

inline char CharacterOf(const std::string& elements) {
  static const char* const kOthers[][2] = {{"/", "-..-."}, {"?", "..--.."}, {"=", "-...-"}, {",", "--..--"}, {".", ".-.-.-"}};
  for (char c = 'a'; c <= 'z'; ++c)
    if (elements == wavtest::MorseElements(c)) return c;
  for (char c = '0'; c <= '9'; ++c)
    if (elements == wavtest::MorseElements(c)) return c;
  for (const auto& o : kOthers)
    if (elements == o[1]) return o[0][0];
  return '#';
}

// Tones in any unit, the dot in the same unit.  The gaps between
// characters are told from those between words by the shortest of them:
// a word gap is at least half as long again (4 and 9 dots in the
// program's timing, 3 and 7 in the standard one, stretched alike for a
// slower effective speed).  Lower-case letters, one space between words.
inline std::string Decode(const std::vector<wavtest::Tone>& tones, double dot) {
  double characterGap = 1e300;
  for (std::size_t k = 0; k + 1 < tones.size(); ++k) {
    const double gap = tones[k + 1].on - tones[k].off;
    if (gap >= 2 * dot) characterGap = std::min(characterGap, gap);
  }
  std::string out, elements;
  for (std::size_t k = 0; k < tones.size(); ++k) {
    elements += tones[k].Length() < 2 * dot ? '.' : '-';
    const double gap = k + 1 < tones.size() ? tones[k + 1].on - tones[k].off : 1e300;
    if (gap < 2 * dot) continue;
    out += CharacterOf(elements);
    elements.clear();
    if (gap >= 1.5 * characterGap && k + 1 < tones.size()) out += ' ';
  }
  return out;
}

// The shortest tone: the dot, where the text has one.
inline double ShortestTone(const std::vector<wavtest::Tone>& tones) {
  double dot = 1e300;
  for (const wavtest::Tone& t : tones) dot = std::min(dot, t.Length());
  return dot;
}

}  // namespace morsetest
