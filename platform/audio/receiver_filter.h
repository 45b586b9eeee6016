// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver's filter: a sixth-order Butterworth low-pass on both parts
// of the complex baseband, so that around the tone it passes a band of the
// set width, 3 dB down at its edges (tone +- width / 2).  A gain of
// sqrt(500 / noise bandwidth) goes with it, so that white noise comes out
// at the same level whatever the width: a narrower filter takes noise away
// from a signal, not loudness from the band.
#pragma once
#include <complex>

namespace audio {

constexpr int kFilterSections = 3;

struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct ReceiverFilter {
  int widthHz = 500;
  double noiseBandwidthHz = 500;  // of the low-pass on both sides of 0 Hz
  double gain = 1;                // sqrt(500 / noiseBandwidthHz)
  Biquad sections[kFilterSections];
  std::complex<double> z1[kFilterSections], z2[kFilterSections];  // state of each section
};

void StartReceiverFilter(ReceiverFilter& f, int widthHz, int sampleRate);

// The next sample through the filter, without the level gain.
std::complex<double> FilterSample(ReceiverFilter& f, std::complex<double> x);

// The designed response in dB at `offsetHz` from the centre.
double DesignResponseDb(const ReceiverFilter& f, double offsetHz, int sampleRate);

}  // namespace audio
