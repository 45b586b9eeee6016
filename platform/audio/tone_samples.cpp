// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/tone_samples.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>
#include <vector>

namespace audio {
namespace {

// The first sample from `guess` on or before it at which a monotone
// condition holds (it holds within a few samples of the guess).
template <typename Holds>
std::int64_t FirstWhere(std::int64_t guess, Holds holds) {
  while (holds(guess - 1)) --guess;
  while (!holds(guess)) ++guess;
  return guess;
}

// Rise for one width, sample by sample from its edge: d = n - at.  Before
// `from` Rise gives 0 by its lower branch, from `to` on 1 by its upper one,
// and in between `rise` holds what it gives there.  Kept for a few widths
// on each thread (nearly every edge has the full width), so a ramp costs
// no sine of its own.
struct RampShape {
  double width = -1;
  std::uint64_t used = 0;  // when it was last asked for
  std::int64_t from = 0, to = 0;
  std::vector<double> rise;
};

double RiseAt(const RampShape& r, std::int64_t d) {
  if (d < r.from) return 0.0;
  if (d >= r.to) return 1.0;
  return r.rise[static_cast<std::size_t>(d - r.from)];
}

// The shape for width w.  A new one replaces the one asked for longest ago,
// so the shape asked for just before (the other ramp of the same tone)
// stays where it is.
const RampShape& ShapeFor(double w) {
  constexpr std::size_t kKept = 8;
  thread_local std::array<RampShape, kKept> kept;
  thread_local std::uint64_t clock = 0;
  ++clock;
  RampShape* oldest = &kept[0];
  for (RampShape& r : kept) {
    if (r.width == w) {
      r.used = clock;
      return r;
    }
    if (r.used < oldest->used) oldest = &r;
  }
  RampShape& r = *oldest;
  r.width = w;
  r.used = clock;
  const auto x = [](std::int64_t d) { return static_cast<double>(d) + 0.5; };
  r.from = FirstWhere(-static_cast<std::int64_t>(w / 2),
                      [&](std::int64_t d) { return w < 1e-9 ? x(d) > 0 : x(d) > -w / 2; });
  r.to = FirstWhere(static_cast<std::int64_t>(w / 2),
                    [&](std::int64_t d) { return w < 1e-9 ? x(d) > 0 : x(d) >= w / 2; });
  if (r.to < r.from) r.to = r.from;
  r.rise.resize(static_cast<std::size_t>(r.to - r.from));
  for (std::int64_t d = r.from; d < r.to; ++d) r.rise[static_cast<std::size_t>(d - r.from)] = Rise(d, 0, w);
  return r;
}

// Adds one level to n samples.  Written in blocks of eight so that the
// compiler makes vector code of it at the optimisation the build uses.
void AddLevel(float* o, std::int64_t n, float level) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) o[i + j] += level;
  for (; i < n; ++i) o[i] += level;
}

// Adds n values to n samples, in blocks as AddLevel.
void AddValues(float* o, const float* v, std::int64_t n) {
  std::int64_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) o[i + j] += v[i + j];
  for (; i < n; ++i) o[i] += v[i];
}

// The longest cycle of phases kept as a pattern of samples (see below).
constexpr int kPatternMax = 4800;

}  // namespace

// Where the tone's gain is exactly 1, between the end of its own ramp and
// the start of the next edge's, a sample is amp times the carrier, which is
// what amp * g * carrier gives there; the ramps take the whole formula.  The
// phase steps by hz a sample, wrapping at rate: the same integers as
// ((n - at) * hz) % rate.
void AddTone(const ToneSpan& s, Wave wave, double amp, int rate, std::int64_t a, float* out) {
  const int hz = s.hz;
  const float* cycle = CycleFor(wave, rate);
  const RampShape& rising = ShapeFor(s.width);
  const RampShape* falling = s.ends ? &ShapeFor(s.endWidth) : nullptr;
  std::int64_t start = ((s.lo - s.at) * hz) % rate;
  if (start < 0) start += rate;
  std::int32_t q = static_cast<std::int32_t>(start);
  auto ramp = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t n = from; n < to; ++n) {
      double g = RiseAt(rising, n - s.at);
      if (falling) g *= 1.0 - RiseAt(*falling, n - s.endAt);
      if (!(g <= 0.0)) out[n - a] += static_cast<float>(amp * g * Carrier(wave, q, hz, rate, cycle));
      q += hz;
      if (q >= rate) q -= rate;
    }
  };
  const std::int64_t m0 = std::clamp(s.at + rising.to, s.lo, s.hi);
  const std::int64_t m1 = std::clamp(falling ? s.endAt + falling->from : s.hi, m0, s.hi);
  ramp(s.lo, m0);
  float* o = out + (m0 - a);
  const std::int64_t count = m1 - m0;
  switch (wave) {
    case Wave::Flat:
      AddLevel(o, count, static_cast<float>(amp));
      break;
    case Wave::Staircase:
    case Wave::Sine: {
      // The phases repeat every rate / gcd(hz, rate) samples: a stretch that
      // holds that cycle at least twice makes it once and adds it again.
      const int period = rate / std::gcd(hz, rate);
      if (period <= kPatternMax && count >= 2 * period) {
        thread_local std::vector<float> pattern;
        pattern.resize(static_cast<std::size_t>(period));
        for (int j = 0; j < period; ++j) {
          pattern[static_cast<std::size_t>(j)] = static_cast<float>(amp * static_cast<double>(cycle[q]));
          q += hz;
          if (q >= rate) q -= rate;
        }
        for (std::int64_t i = 0; i < count; i += period)
          AddValues(o + i, pattern.data(), std::min<std::int64_t>(period, count - i));
        q = static_cast<std::int32_t>((q + (count % period) * hz) % rate);
      } else {
        for (std::int64_t i = 0; i < count; ++i) {
          o[i] += static_cast<float>(amp * static_cast<double>(cycle[q]));
          q += hz;
          if (q >= rate) q -= rate;
        }
      }
      break;
    }
    case Wave::Square: {
      // Away from the two steps of a cycle the band-limiting adds exactly
      // nothing and the wave is +1 or -1: a phase clear of where the
      // correction reaches (with one phase step of margin either side)
      // takes the level as it is, a run of such samples at once.  A phase
      // in [highFrom, highTo] is high, in [lowFrom, lowTo] low; the phase
      // grows by hz without wrapping inside either.
      const float high = static_cast<float>(amp);
      const std::int32_t clear = hz + 1;
      const std::int32_t highFrom = clear, highTo = (rate - 2 * clear) / 2;
      const std::int32_t lowFrom = (rate + 2 * clear + 1) / 2, lowTo = rate - clear;
      std::int64_t i = 0;
      while (i < count) {
        std::int32_t last = -1;
        float level = 0;
        if (q >= highFrom && q <= highTo) {
          last = highTo;
          level = high;
        } else if (q >= lowFrom && q <= lowTo) {
          last = lowTo;
          level = -high;
        }
        if (last >= 0) {
          const std::int64_t run = std::min<std::int64_t>((last - q) / hz + 1, count - i);
          AddLevel(o + i, run, level);
          q += static_cast<std::int32_t>(run) * hz;
          i += run;
        } else {
          o[i] += static_cast<float>(amp * SquareCarrier(q, hz, rate));
          q += hz;
          ++i;
        }
        if (q >= rate) q -= rate;
      }
      break;
    }
  }
  ramp(m1, s.hi);
}

namespace {

// std::clamp to -1..1, in blocks of eight as AddLevel is.
float Clamped(float v) {
  v = v < -1.0f ? -1.0f : v;
  return 1.0f < v ? 1.0f : v;
}

}  // namespace

void ClampToFullScale(float* o, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) o[i + j] = Clamped(o[i + j]);
  for (; i < n; ++i) o[i] = Clamped(o[i]);
}

namespace {

// std::lround for a float of magnitude under 2^23, without the library
// call: the truncated value and the exact remainder (y - trunc(y) is exact
// for a float) say which way to go, halves away from zero.
inline std::int32_t RoundInRange(float y) {
  const auto t = static_cast<std::int32_t>(y);
  const float r = y - static_cast<float>(t);
  return t + (r >= 0.5f ? 1 : 0) - (r <= -0.5f ? 1 : 0);
}

// std::lround for any float: larger values, and any that are not numbers,
// go to the library.
inline long RoundToLong(float y) {
  if (!(std::fabs(y) < 8388608.0f)) return std::lround(y);
  return RoundInRange(y);
}

}  // namespace

void ClampedToPcm16(const float* in, std::int16_t* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) out[i + j] = static_cast<std::int16_t>(RoundInRange(in[i + j] * 32767.0f));
  for (; i < n; ++i) out[i] = static_cast<std::int16_t>(RoundInRange(in[i] * 32767.0f));
}

void AnyToPcm16(const float* in, std::int16_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(RoundToLong(in[i] * 32767.0f));
}

double Rise(std::int64_t n, std::int64_t at, double w) {
  const double x = static_cast<double>(n - at) + 0.5;
  if (w < 1e-9) return x > 0 ? 1.0 : 0.0;
  if (x <= -w / 2) return 0.0;
  if (x >= w / 2) return 1.0;
  return 0.5 + 0.5 * std::sin(std::numbers::pi * x / w);
}

}  // namespace audio
