// SPDX-License-Identifier: GPL-3.0-or-later
// The band's own pseudo-random numbers: a small generator of its own
// (xoshiro256**), so that a seed gives the same noise, fades, static and
// stations on every machine and in every build, whatever the standard
// library's distributions do.  Each part of the band draws from a stream
// of its own, so that turning one part on does not change another.
#pragma once
#include <cstdint>

namespace audio {

struct BandRandom {
  std::uint64_t s[4] = {1, 2, 3, 4};
  bool haveSpare = false;
  double spare = 0;
};

// Seeds stream `stream` of `seed`.
void SeedBandRandom(BandRandom& r, std::uint64_t seed, std::uint64_t stream);
std::uint64_t NextBits(BandRandom& r);
// Uniform in [0, 1).
double Uniform(BandRandom& r);
// Uniform integer in lo..hi.
int UniformInt(BandRandom& r, int lo, int hi);
// Normal, mean 0 and variance 1.
double Gaussian(BandRandom& r);

}  // namespace audio
