// SPDX-License-Identifier: GPL-3.0-or-later
// Fading: the gain of a path that changes as the ionosphere moves, drawn as
// the magnitude of complex Gaussian noise through a low-pass of a given
// bandwidth (slow QSB about 0.1-0.6 Hz, auroral flutter 3-30 Hz).  The
// magnitude is Rayleigh-distributed with a mean power of 1: about 9.5 % of
// the time the path is 10 dB or more below its mean.
//
// The noise is drawn at a control rate of 16 points per hertz of bandwidth
// and filtered there by a Gaussian low-pass; the gain of every sample comes
// from a cubic through the four nearest points, so it never steps.  The
// low-pass is chosen so that the power of the gain keeps a correlation of
// 1/e at a lag of 1 / (pi x bandwidth).
#pragma once
#include <complex>
#include <cstdint>
#include <vector>

#include "platform/audio/band_random.h"

namespace audio {

struct Fading {
  double bandwidthHz = 0;                      // 0: no fading, a gain of 1
  int step = 1;                                // samples between control points
  int phase = 0;                               // samples into the current span
  std::vector<double> taps;                    // the low-pass, sum of squares 1
  std::vector<std::complex<double>> white;     // the newest white points, a ring
  std::size_t head = 0;
  std::complex<double> p[4];                   // control points; the span is p[1]..p[2]
  BandRandom random;
};

void StartFading(Fading& f, double bandwidthHz, int sampleRate, std::uint64_t seed, std::uint64_t stream);

// The gain at the next sample.
double NextFadingGain(Fading& f);

}  // namespace audio
