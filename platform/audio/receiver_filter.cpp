// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/receiver_filter.h"

#include <cmath>
#include <numbers>

namespace audio {
namespace {

// A low-pass section at cutoff w0 (radians per sample) of quality q, by the
// bilinear transform with the cutoff prewarped.
Biquad LowPass(double w0, double q) {
  const double c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  const double a0 = 1 + alpha;
  Biquad s;
  s.b0 = (1 - c) / 2 / a0;
  s.b1 = (1 - c) / a0;
  s.b2 = s.b0;
  s.a1 = -2 * c / a0;
  s.a2 = (1 - alpha) / a0;
  return s;
}

}  // namespace

void StartReceiverFilter(ReceiverFilter& f, int widthHz, int sampleRate) {
  f = ReceiverFilter{};
  f.widthHz = widthHz;
  const double w0 = 2 * std::numbers::pi * (widthHz / 2.0) / sampleRate;
  constexpr int kOrder = 2 * kFilterSections;
  for (int k = 0; k < kFilterSections; ++k)
    f.sections[k] = LowPass(w0, 1 / (2 * std::sin((2 * k + 1) * std::numbers::pi / (2 * kOrder))));
  // The noise bandwidth from the energy of the impulse response (the gain
  // at 0 Hz is 1): run until it has died away.
  ReceiverFilter probe = f;
  double energy = 0;
  const int length = static_cast<int>(sampleRate * (40.0 / widthHz)) + 1000;
  for (int n = 0; n < length; ++n) {
    const double y = FilterSample(probe, n == 0 ? 1.0 : 0.0).real();
    energy += y * y;
  }
  f.noiseBandwidthHz = energy * sampleRate;
  f.gain = std::sqrt(500.0 / f.noiseBandwidthHz);
}

std::complex<double> FilterSample(ReceiverFilter& f, std::complex<double> x) {
  for (int k = 0; k < kFilterSections; ++k) {
    const Biquad& s = f.sections[k];
    // Transposed direct form II.
    const std::complex<double> y = s.b0 * x + f.z1[k];
    f.z1[k] = s.b1 * x - s.a1 * y + f.z2[k];
    f.z2[k] = s.b2 * x - s.a2 * y;
    x = y;
  }
  return x;
}

double DesignResponseDb(const ReceiverFilter& f, double offsetHz, int sampleRate) {
  const double w = 2 * std::numbers::pi * offsetHz / sampleRate;
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
  std::complex<double> h = 1;
  for (const Biquad& s : f.sections) h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
  return 20 * std::log10(std::abs(h));
}

}  // namespace audio
