// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/band_random.h"

#include <cmath>
#include <numbers>

namespace audio {
namespace {

// Turns a seed and a stream number into a repeatable sequence. SeedBandRandom mixes the two and
// expands them through SplitMix into the four state words; NextBits advances that state, and
// Uniform, UniformInt and Gaussian shape its output. All state lives in the BandRandom passed in,
// so the order and number of draws decide what comes next.
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void SeedBandRandom(BandRandom& r, std::uint64_t seed, std::uint64_t stream) {
  std::uint64_t x = seed ^ (stream * 0xD1B54A32D192ED03ull);
  SplitMix(x);
  for (std::uint64_t& w : r.s) w = SplitMix(x);
  // A normal left over from before the reseeding would otherwise come out as the new stream's
  // first Gaussian.
  r.haveSpare = false;
  r.spare = 0;
}

std::uint64_t NextBits(BandRandom& r) {
  std::uint64_t* s = r.s;
  const std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

double Uniform(BandRandom& r) { return static_cast<double>(NextBits(r) >> 11) * 0x1.0p-53; }

int UniformInt(BandRandom& r, int lo, int hi) {
  // A range of one value, or an empty one, returns lo without using up a draw.
  if (hi <= lo) return lo;
  const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
  return lo + static_cast<int>(NextBits(r) % span);
}

double Gaussian(BandRandom& r) {
  if (r.haveSpare) {
    r.haveSpare = false;
    return r.spare;
  }
  // Box-Muller: two normals from two uniforms, the first never 0.
  const double u = 1.0 - Uniform(r);
  const double v = Uniform(r);
  const double m = std::sqrt(-2.0 * std::log(u));
  r.spare = m * std::sin(2.0 * std::numbers::pi * v);
  r.haveSpare = true;
  return m * std::cos(2.0 * std::numbers::pi * v);
}

}  // namespace audio
