// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring band conditions in rendered audio: spectra, the noise in a
// band around the tone, the envelope of a faded carrier.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace bandtest {

// In-place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a, bool inverse = false) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double ang = 2 * std::numbers::pi / static_cast<double>(len) * (inverse ? 1 : -1);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
  if (inverse)
    for (auto& x : a) x /= static_cast<double>(n);
}

inline std::size_t PowerOfTwoAtLeast(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// The samples through an ideal band-pass of `width` Hz around `centre`
// (edges tapered over 20 Hz about their half-power points, so the band's
// noise width is `width` and it rings little).
inline std::vector<double> BandPass(const std::vector<float>& s, int rate, double centre, double width) {
  const std::size_t n = PowerOfTwoAtLeast(s.size());
  std::vector<std::complex<double>> a(n);
  for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i];
  Fft(a);
  for (std::size_t k = 0; k < n; ++k) {
    double f = static_cast<double>(k) * rate / static_cast<double>(n);
    if (f > rate / 2.0) f -= rate;
    const double d = std::abs(std::abs(f) - centre) - width / 2;  // < 0 inside
    double g = 0;
    if (d < -10) g = 1;
    else if (d < 10) g = 0.5 - 0.5 * std::sin(std::numbers::pi * d / 20);
    a[k] *= std::sqrt(g);
  }
  Fft(a, true);
  std::vector<double> out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = a[i].real();
  return out;
}

// Welch's power spectrum: Hann windows of `size` samples, half overlapping;
// element k is the power at k * rate / size Hz (arbitrary but fixed units).
inline std::vector<double> Spectrum(const std::vector<float>& s, std::size_t size, std::size_t from = 0,
                                    std::size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  std::vector<double> psd(size / 2 + 1, 0.0);
  std::vector<std::complex<double>> a(size);
  int count = 0;
  for (std::size_t start = from; start + size <= to; start += size / 2) {
    for (std::size_t i = 0; i < size; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(size));
      a[i] = w * s[start + i];
    }
    Fft(a);
    for (std::size_t k = 0; k < psd.size(); ++k) psd[k] += std::norm(a[k]);
    ++count;
  }
  for (double& p : psd) p /= std::max(1, count);
  return psd;
}

// The mean of a spectrum over the bins within `halfWidth` Hz of `hz`.
inline double SpectrumAround(const std::vector<double>& psd, std::size_t size, int rate, double hz,
                             double halfWidth) {
  double sum = 0;
  int n = 0;
  for (std::size_t k = 0; k < psd.size(); ++k) {
    const double f = static_cast<double>(k) * rate / static_cast<double>(size);
    if (std::abs(f - hz) <= halfWidth) {
      sum += psd[k];
      ++n;
    }
  }
  return n ? sum / n : 0;
}

inline double Db(double ratio) { return 10 * std::log10(ratio); }

}  // namespace bandtest
