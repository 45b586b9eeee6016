// SPDX-License-Identifier: GPL-3.0-or-later
// The text the sending benchmarks key: random five-character groups of
// letters and digits, the same for the same seed.
#pragma once
#include <random>
#include <string>

inline std::string RandomGroups(int chars, unsigned seed) {
  static const char kSet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::mt19937 rng(seed);
  std::string s;
  for (int i = 0; i < chars; ++i) {
    if (i > 0 && i % 5 == 0) s += ' ';
    s += kSet[rng() % 36];
  }
  return s;
}
