// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/fading.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {
namespace {

constexpr double kPointsPerHz = 16;

std::complex<double> WhitePoint(BandRandom& r) {
  // Each part of variance 1/2: a mean power of 1.
  const double re = Gaussian(r) * std::numbers::sqrt2 / 2;
  const double im = Gaussian(r) * std::numbers::sqrt2 / 2;
  return {re, im};
}

// Draws one white point and returns the newest filtered point.
std::complex<double> NextPoint(Fading& f) {
  f.white[f.head] = WhitePoint(f.random);
  f.head = (f.head + 1) % f.white.size();
  std::complex<double> sum = 0;
  const std::size_t n = f.white.size();
  for (std::size_t k = 0; k < n; ++k) sum += f.taps[k] * f.white[(f.head + k) % n];
  return sum;
}

}  // namespace

void StartFading(Fading& f, double bandwidthHz, int sampleRate, std::uint64_t seed, std::uint64_t stream) {
  f = Fading{};
  f.bandwidthHz = bandwidthHz;
  if (bandwidthHz <= 0) return;
  SeedBandRandom(f.random, seed, stream);
  f.step = std::max(1, static_cast<int>(std::lround(sampleRate / (kPointsPerHz * bandwidthHz))));
  const double pointRate = static_cast<double>(sampleRate) / f.step;
  // A Gaussian impulse response of deviation s (in points) gives the complex
  // noise a correlation exp(-t^2 / 4s^2), its power exp(-t^2 / 2s^2): 1/e at
  // t = s sqrt(2), which is to fall at 1 / (pi B).
  const double s = pointRate / (std::numbers::sqrt2 * std::numbers::pi * bandwidthHz);
  const int half = static_cast<int>(std::ceil(4 * s));
  double sumSquares = 0;
  for (int k = -half; k <= half; ++k) {
    const double h = std::exp(-0.5 * (k / s) * (k / s));
    f.taps.push_back(h);
    sumSquares += h * h;
  }
  for (double& h : f.taps) h /= std::sqrt(sumSquares);
  f.white.resize(f.taps.size());
  for (auto& w : f.white) w = WhitePoint(f.random);
  for (auto& q : f.p) q = NextPoint(f);
}

double NextFadingGain(Fading& f) {
  if (f.bandwidthHz <= 0) return 1.0;
  if (f.phase == f.step) {
    f.phase = 0;
    f.p[0] = f.p[1];
    f.p[1] = f.p[2];
    f.p[2] = f.p[3];
    f.p[3] = NextPoint(f);
  }
  const double t = static_cast<double>(f.phase++) / f.step;
  const std::complex<double>* p = f.p;
  // Catmull-Rom through p[1] and p[2].
  const std::complex<double> z =
      0.5 * (2.0 * p[1] + (p[2] - p[0]) * t + (2.0 * p[0] - 5.0 * p[1] + 4.0 * p[2] - p[3]) * (t * t) +
             (3.0 * p[1] - p[0] - 3.0 * p[2] + p[3]) * (t * t * t));
  return std::abs(z);
}

}  // namespace audio
