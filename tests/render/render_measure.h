// SPDX-License-Identifier: GPL-3.0-or-later
// Reading audio files back through libsndfile, and measuring clean-sine
// tones between the 50 % points of their envelopes (the square and
// staircase carriers are measured by tests/common/wav.h).
#pragma once
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "tests/common/wav.h"

namespace rendertest {

struct Decoded {
  bool ok = false;
  std::string error;
  int rate = 0;
  int channels = 0;
  int format = 0;
  std::vector<float> samples;
};

inline Decoded Decode(const std::string& path) {
  Decoded d;
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  if (!sf) {
    d.error = sf_strerror(nullptr);
    return d;
  }
  d.rate = info.samplerate;
  d.channels = info.channels;
  d.format = info.format;
  std::vector<float> frame(static_cast<std::size_t>(info.channels) * 4096);
  sf_count_t n;
  while ((n = sf_readf_float(sf, frame.data(), 4096)) > 0)
    for (sf_count_t i = 0; i < n; ++i) d.samples.push_back(frame[static_cast<std::size_t>(i * info.channels)]);
  sf_close(sf);
  d.ok = true;
  return d;
}

inline std::vector<std::int16_t> ToPcm16(const std::vector<float>& s) {
  std::vector<std::int16_t> out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
  return out;
}

// Tones of a sine of hz: rough segments by a threshold, then on each tone's
// steady middle a least-squares fit of the sine, whose phase and amplitude
// carry into the ramps; the envelope is read where the fitted carrier is
// far from zero.  Edges come out to a fraction of a sample on clean audio.
inline std::vector<wavtest::Tone> FindSineTones(const std::vector<float>& s, int rate, int hz,
                                                double threshold = 0.25) {
  std::vector<wavtest::Tone> tones;
  double peak = 0;
  for (float v : s) peak = std::max(peak, std::abs(static_cast<double>(v)));
  if (peak <= 0) return tones;
  const std::int64_t minGap = rate / 200;     // 5 ms: a carrier's zero crossings do not split a tone
  const std::int64_t margin = rate * 3 / 1000;  // 3 ms: past the ramp
  struct Seg {
    std::int64_t first, last;
  };
  std::vector<Seg> segs;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(s.size()); ++n) {
    if (std::abs(s[static_cast<std::size_t>(n)]) <= threshold * peak) continue;
    if (!segs.empty() && n - segs.back().last <= minGap)
      segs.back().last = n;
    else
      segs.push_back({n, n});
  }
  const double w = 2.0 * std::numbers::pi * hz / rate;
  for (std::size_t k = 0; k < segs.size(); ++k) {
    const std::int64_t from = k > 0 ? segs[k - 1].last + 1 : 0;
    const std::int64_t to = k + 1 < segs.size() ? segs[k + 1].first : static_cast<std::int64_t>(s.size());
    std::int64_t a = segs[k].first + margin, b = segs[k].last - margin;
    if (b - a < 8) {
      a = (segs[k].first + segs[k].last) / 2 - 4;
      b = a + 8;
    }
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::int64_t n = a; n < b; ++n) {
      const double sn = std::sin(w * static_cast<double>(n)), cn = std::cos(w * static_cast<double>(n));
      const double y = s[static_cast<std::size_t>(n)];
      ss += sn * sn, sc += sn * cn, cc += cn * cn, ys += y * sn, yc += y * cn;
    }
    const double det = ss * cc - sc * sc;
    if (std::abs(det) < 1e-12) continue;
    const double p = (ys * cc - yc * sc) / det;  // y ~ p sin + q cos
    const double q = (yc * ss - ys * sc) / det;
    const double amp = std::hypot(p, q);
    if (amp <= 0) continue;
    auto envelope = [&](std::int64_t lo, std::int64_t hi) {
      std::vector<wavtest::detail::EnvPoint> pts;
      for (std::int64_t n = std::max<std::int64_t>(lo, 0); n < hi; ++n) {
        const double c = (p * std::sin(w * static_cast<double>(n)) + q * std::cos(w * static_cast<double>(n))) / amp;
        if (std::abs(c) < 0.7) continue;
        pts.push_back({static_cast<double>(n), s[static_cast<std::size_t>(n)] / (amp * c)});
      }
      return pts;
    };
    const std::int64_t mid = (segs[k].first + segs[k].last) / 2;
    const double on = wavtest::detail::RisingHalf(envelope(from, mid));
    const double off = wavtest::detail::FallingHalf(envelope(mid, to));
    if (std::isnan(on) || std::isnan(off)) continue;
    tones.push_back({on, off});
  }
  return tones;
}

}  // namespace rendertest
