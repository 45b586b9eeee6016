// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/random.h"

#include <random>

#include "platform/host.h"

namespace plat {
namespace {
// Keeps one 64-bit Mersenne Twister, built with seed 1 at first use, so draws repeat from run to
// run until SeedRandom, directly or through Randomize, seeds it anew.
std::mt19937_64& Gen() {
  static std::mt19937_64 gen(1);
  return gen;
}
}  // namespace

void Randomize() {
  int h, m, s, hs;
  TimeOfDay(h, m, s, hs);
  SeedRandom(static_cast<std::uint64_t>(((h * 60 + m) * 60 + s) * 100 + hs) ^
             static_cast<std::uint64_t>(MonotonicMs()) << 20);
}

void SeedRandom(std::uint64_t seed) { Gen().seed(seed); }

int Random(int n) {
  if (n <= 0) return 0;
  std::uniform_int_distribution<int> dist(0, n - 1);
  return dist(Gen());
}

}  // namespace plat
