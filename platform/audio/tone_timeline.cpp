// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/tone_timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

namespace audio {
namespace {

// Samples before an edge at which its ramp width must be settled: half the
// widest ramp, and one more for the half-sample centring.
std::int64_t FreezeDistance(const Timeline& tl) { return tl.params.rampSamples / 2 + 2; }

// Rise of the ramp of an edge at `at` with width w, at sample n: 0 before,
// 1 after, a raised cosine between, with its 50 % point half-way between
// samples at-1 and at.
double Rise(std::int64_t n, std::int64_t at, double w) {
  const double x = static_cast<double>(n - at) + 0.5;
  if (w < 1e-9) return x > 0 ? 1.0 : 0.0;
  if (x <= -w / 2) return 0.0;
  if (x >= w / 2) return 1.0;
  return 0.5 + 0.5 * std::sin(std::numbers::pi * x / w);
}

// The correction that band-limits a unit step of the naive wave at phase 0
// (t: phase in cycles, dt: cycles per sample).
double PolyBlep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

// Phase of a tone of hz that started at `origin`, at sample n, in units of
// 1/rate of a cycle (0 .. rate-1); exact integer arithmetic.
std::int64_t PhaseAt(std::int64_t n, std::int64_t origin, int hz, int rate) {
  std::int64_t p = ((n - origin) * hz) % rate;
  if (p < 0) p += rate;
  return p;
}

// The staircase levels, SineTable values less the midpoint, over 128.
const std::array<double, 13>& StaircaseLevels() {
  static const std::array<double, 13> levels = [] {
    std::array<double, 13> l{};
    for (int i = 1; i <= 13; ++i) l[static_cast<std::size_t>(i - 1)] = (SineTableValue(i) - 128) / 128.0;
    return l;
  }();
  return levels;
}

// One cycle of a carrier that depends on the phase alone (the staircase
// and the sine), one value per phase step of 1/rate of a cycle: the phase is
// exact, so the table holds every value the carrier takes.  The sine's
// values are floats; the staircase levels have eight significant bits, so
// a float holds them exactly too.  Built once per wave and rate on each
// thread (the playback thread has its own); a few are kept, for a thread
// that generates at more than one rate.
struct CarrierCycle {
  Wave wave = Wave::Flat;
  int rate = 0;
  std::vector<float> values;
};

const float* CycleFor(Wave wave, int rate) {
  constexpr std::size_t kKept = 4;
  thread_local std::array<CarrierCycle, kKept> kept;
  thread_local std::size_t nextSlot = 0;
  for (const CarrierCycle& c : kept)
    if (c.rate == rate && c.wave == wave) return c.values.data();
  CarrierCycle& c = kept[nextSlot];
  nextSlot = (nextSlot + 1) % kKept;
  c.wave = wave;
  c.rate = rate;
  c.values.resize(static_cast<std::size_t>(rate));
  for (int p = 0; p < rate; ++p) {
    float v = 0;
    if (wave == Wave::Sine) {
      v = static_cast<float>(std::sin(2.0 * std::numbers::pi * p / rate));
    } else {
      const int step = static_cast<int>((static_cast<std::int64_t>(p) * 13) / rate);  // 0..12
      v = static_cast<float>(StaircaseLevels()[static_cast<std::size_t>(step)]);
    }
    c.values[static_cast<std::size_t>(p)] = v;
  }
  return c.values.data();
}

// The square wave with its band-limiting at phase `phase`.
double SquareCarrier(std::int64_t phase, int hz, int rate) {
  const double t = static_cast<double>(phase) / rate;
  const double dt = static_cast<double>(hz) / rate;
  double v = t < 0.5 ? 1.0 : -1.0;
  v += PolyBlep(t, dt);
  double t2 = t + 0.5;
  if (t2 >= 1.0) t2 -= 1.0;
  v -= PolyBlep(t2, dt);
  return v;
}

// The carrier at `phase`; `cycle` is the wave's CycleFor (staircase, sine).
double Carrier(Wave wave, std::int64_t phase, int hz, int rate, const float* cycle) {
  switch (wave) {
    case Wave::Square:
      return SquareCarrier(phase, hz, rate);
    case Wave::Staircase:
    case Wave::Sine:
      return cycle[phase];
    case Wave::Flat:
      return 1.0;
  }
  return 0.0;
}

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
  r.from = FirstWhere(-static_cast<std::int64_t>(w / 2), [&](std::int64_t d) { return w < 1e-9 ? x(d) > 0 : x(d) > -w / 2; });
  r.to = FirstWhere(static_cast<std::int64_t>(w / 2), [&](std::int64_t d) { return w < 1e-9 ? x(d) > 0 : x(d) >= w / 2; });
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

// One tone of a voice from sample lo to hi (out[0] is sample a).  Where its
// gain is exactly 1 (between the end of its own ramp and the start of the
// next edge's) a sample is amp times the carrier, which is what
// amp * g * carrier gives there; the ramps take the whole formula.  Every
// sample is the one the whole formula gives, and the phase steps by hz a
// sample, wrapping at rate: the same integers as ((n - at) * hz) % rate.
struct Segment {
  const ToneEdge* edge;
  const ToneEdge* next;  // the edge that ends it, when its ramp is settled
  std::int64_t lo, hi;
};

void RenderSegment(const Segment& s, Wave wave, double amp, int rate, const float* cycle, std::int64_t a,
                   float* out) {
  const ToneEdge& e = *s.edge;
  const int hz = e.hz;
  const RampShape& rising = ShapeFor(e.width);
  const RampShape* falling = s.next ? &ShapeFor(s.next->width) : nullptr;
  std::int32_t q = static_cast<std::int32_t>(PhaseAt(s.lo, e.at, hz, rate));
  auto ramp = [&](std::int64_t from, std::int64_t to) {
    for (std::int64_t n = from; n < to; ++n) {
      double g = RiseAt(rising, n - e.at);
      if (falling) g *= 1.0 - RiseAt(*falling, n - s.next->at);
      if (!(g <= 0.0)) out[n - a] += static_cast<float>(amp * g * Carrier(wave, q, hz, rate, cycle));
      q += hz;
      if (q >= rate) q -= rate;
    }
  };
  const std::int64_t m0 = std::clamp(e.at + rising.to, s.lo, s.hi);
  const std::int64_t m1 = std::clamp(falling ? s.next->at + falling->from : s.hi, m0, s.hi);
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

void FreezeWidths(Timeline& tl, VoiceTrack& vt, std::int64_t upTo) {
  const std::int64_t reach = FreezeDistance(tl);
  for (std::size_t k = 0; k < vt.edges.size(); ++k) {
    ToneEdge& e = vt.edges[k];
    if (e.width >= 0) continue;
    if (e.at - reach >= upTo) break;
    double w = tl.params.rampSamples;
    if (k > 0) w = std::min(w, static_cast<double>(e.at - vt.edges[k - 1].at));
    if (k + 1 < vt.edges.size()) w = std::min(w, static_cast<double>(vt.edges[k + 1].at - e.at));
    e.width = std::max(0.0, w);
  }
}

// Last sample touched by the ramp of an edge (exclusive bound).
std::int64_t RampEnd(const ToneEdge& e) {
  return e.at + static_cast<std::int64_t>(std::ceil(std::max(0.0, e.width) / 2)) + 1;
}

// Drops edges whose segment can no longer affect a sample at or after `from`.
void Prune(VoiceTrack& vt, std::int64_t from) {
  std::size_t drop = 0;
  while (drop + 1 < vt.edges.size() && vt.edges[drop + 1].width >= 0 &&
         RampEnd(vt.edges[drop + 1]) <= from)
    ++drop;
  if (drop > 0) vt.edges.erase(vt.edges.begin(), vt.edges.begin() + static_cast<std::ptrdiff_t>(drop));
}

// Adds a voice's tones to out (sample a = tl.rendered on) and widens
// [*touchedLo, *touchedHi) to cover every sample it added to.
void RenderVoice(Timeline& tl, int voice, float* out, int count, std::int64_t* touchedLo,
                 std::int64_t* touchedHi) {
  VoiceTrack& vt = tl.voices[voice];
  const std::int64_t a = tl.rendered;
  const std::int64_t b = a + count;
  FreezeWidths(tl, vt, b);
  const Wave wave = tl.params.waves[voice];
  const double amp = tl.params.amplitude;
  const int rate = tl.params.sampleRate;
  const float* cycle = nullptr;
  for (std::size_t k = 0; k < vt.edges.size(); ++k) {
    const ToneEdge& e = vt.edges[k];
    if (e.at - FreezeDistance(tl) >= b) break;
    if (e.hz == 0) continue;
    const ToneEdge* next = k + 1 < vt.edges.size() ? &vt.edges[k + 1] : nullptr;
    // A segment whose end is still unknown is bounded by the chunk.
    std::int64_t lo = e.at - static_cast<std::int64_t>(std::ceil(e.width / 2)) - 1;
    std::int64_t hi = next ? RampEnd(*next) : b;
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    if (lo >= hi) continue;
    if (!cycle && (wave == Wave::Staircase || wave == Wave::Sine)) cycle = CycleFor(wave, rate);
    RenderSegment({&e, next && next->width >= 0 ? next : nullptr, lo, hi}, wave, amp, rate, cycle, a, out);
    *touchedLo = std::min(*touchedLo, lo);
    *touchedHi = std::max(*touchedHi, hi);
  }
  // What is generated ahead of `fixed` may be generated again: the edges it
  // needs stay.
  Prune(vt, tl.rewritable ? std::min(b, tl.fixed) : b);
}

void MarkChanged(Timeline& tl, std::int64_t from) {
  if (from < tl.rendered) tl.changed = std::min(tl.changed, std::max(from, tl.fixed));
}

}  // namespace

int SineTableValue(int i) {
  return static_cast<int>(std::lround(128.0 + 128.0 * std::sin(2.0 * std::numbers::pi * i / 13.0)));
}

void ResetTimeline(Timeline& tl, const TimelineParams& params) {
  tl = Timeline{};
  tl.params = params;
}

void CatchUp(Timeline& tl, std::int64_t devicePos) {
  // Only a cursor so near the device that an edge there could not get its
  // whole ramp has fallen behind; it then jumps to the device plus the lead.
  const std::int64_t pos = std::max(devicePos, tl.fixed);
  if (tl.cursor < pos + FreezeDistance(tl)) tl.cursor = pos + tl.params.leadSamples;
}

void SetTone(Timeline& tl, int voice, int hz, std::int64_t devicePos) {
  if (voice < 0 || voice >= kVoiceCount) return;
  if (hz < 0) hz = 0;
  if (hz > tl.params.sampleRate / 2) hz = tl.params.sampleRate / 2;
  VoiceTrack& vt = tl.voices[voice];
  if (hz == vt.hz) return;
  CatchUp(tl, devicePos);
  if (!vt.edges.empty()) {
    ToneEdge& last = vt.edges.back();
    if (last.width >= 0 && tl.rewritable && last.at - FreezeDistance(tl) >= tl.fixed) {
      // Generated ahead but not final: its ramp is worked out again beside
      // the new edge, and generated again from its start.
      MarkChanged(tl, last.at - FreezeDistance(tl));
      last.width = -1;
    }
    if (last.width >= 0) {
      // Its ramp is being generated: keep clear of it.
      const std::int64_t clear = last.at + static_cast<std::int64_t>(std::ceil(last.width));
      if (tl.cursor < clear) tl.cursor = clear;
    } else if (last.at == tl.cursor) {
      // A state that lasted no sample: the new one takes its place.
      const int before = vt.edges.size() >= 2 ? vt.edges[vt.edges.size() - 2].hz : 0;
      vt.hz = hz;
      if (hz == before)
        vt.edges.pop_back();
      else
        last.hz = hz;
      return;
    }
  }
  vt.edges.push_back(ToneEdge{tl.cursor, hz, -1});
  vt.hz = hz;
  MarkChanged(tl, tl.cursor - FreezeDistance(tl));
}

std::int64_t AdvanceCursor(Timeline& tl, std::int64_t samples, std::int64_t devicePos) {
  // A wait that finds the program idle, the device a whole margin past the
  // cursor (the first wait after an idle spell, with no edge of its own
  // before it), starts the whole margin ahead, so that it returns `samples`
  // after now: what is timed by waits alone, the keying lines, is exact from
  // its first element on.  A program only a little late between two waits
  // is caught up as for an edge, which stretches the gap the least.
  //
  // A wait placed right after an edge at the cursor times the element that
  // edge starts.  The program may have been held up in between (a busy
  // playback thread, a thread off the CPU), so that the device has come near
  // the edge or past it; the wait still counts from the edge, as long as its
  // end is clear of the device, so that the element keeps its length (a
  // first element from idle, whose edge is only the lead ahead, would
  // otherwise be stretched by the hold-up).
  const std::int64_t pos = std::max(devicePos, tl.fixed);
  bool edgeHere = false;
  for (const VoiceTrack& vt : tl.voices)
    if (!vt.edges.empty() && vt.edges.back().at == tl.cursor) edgeHere = true;
  if (edgeHere && samples > 0 && tl.cursor + samples >= pos + FreezeDistance(tl)) {
    // counted from the edge
  } else if (tl.cursor + tl.params.aheadSamples < pos) {
    tl.cursor = pos + tl.params.aheadSamples;
  } else {
    CatchUp(tl, devicePos);
  }
  if (samples > 0) tl.cursor += samples;
  return tl.cursor - tl.params.aheadSamples;
}

namespace {

// std::clamp to -1..1, in blocks of eight as AddLevel is.
float Clamped(float v) {
  v = v < -1.0f ? -1.0f : v;
  return 1.0f < v ? 1.0f : v;
}

void ClampToFullScale(float* o, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) o[i + j] = Clamped(o[i + j]);
  for (; i < n; ++i) o[i] = Clamped(o[i]);
}

// Generates the next count samples into out; returns in [*lo, *hi) the part
// (relative to out) that may differ from 0: the rest is silence.
void Generate(Timeline& tl, float* out, int count, int* lo, int* hi) {
  std::fill(out, out + count, 0.0f);
  std::int64_t touchedLo = INT64_MAX, touchedHi = INT64_MIN;
  for (int v = 0; v < kVoiceCount; ++v) RenderVoice(tl, v, out, count, &touchedLo, &touchedHi);
  *lo = 0;
  *hi = 0;
  if (touchedLo < touchedHi) {
    *lo = static_cast<int>(touchedLo - tl.rendered);
    *hi = static_cast<int>(touchedHi - tl.rendered);
  }
  ClampToFullScale(out + *lo, *hi - *lo);
  if (tl.after.apply) {
    tl.after.apply(tl.after.context, tl.rendered, out, count);
    *lo = 0;
    *hi = count;
  }
  tl.rendered += count;
  if (!tl.rewritable) tl.fixed = tl.rendered;
}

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

// Samples of full scale at most (clamped, nothing done to them after) to
// 16-bit PCM, in blocks as AddLevel.
void ClampedToPcm16(const float* in, std::int16_t* out, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int j = 0; j < 8; ++j) out[i + j] = static_cast<std::int16_t>(RoundInRange(in[i + j] * 32767.0f));
  for (; i < n; ++i) out[i] = static_cast<std::int16_t>(RoundInRange(in[i] * 32767.0f));
}

}  // namespace

void RenderSamples(Timeline& tl, float* out, int count) {
  if (count <= 0) return;
  int lo = 0, hi = 0;
  Generate(tl, out, count, &lo, &hi);
}

void RenderPcm16(Timeline& tl, std::int16_t* out, int count) {
  // Generated a block at a time: the hook over the mix, when there is one,
  // is given blocks of kHookedBlock samples as it always was.
  constexpr int kHookedBlock = 256;
  constexpr int kBlock = 2048;
  float buf[kBlock];
  while (count > 0) {
    const int n = std::min(count, tl.after.apply ? kHookedBlock : kBlock);
    int lo = 0, hi = 0;
    const bool hooked = tl.after.apply != nullptr;
    Generate(tl, buf, n, &lo, &hi);
    std::fill(out, out + lo, std::int16_t{0});
    if (hooked) {
      for (int i = lo; i < hi; ++i) out[i] = static_cast<std::int16_t>(RoundToLong(buf[i] * 32767.0f));
    } else {
      ClampedToPcm16(buf + lo, out + lo, hi - lo);
    }
    std::fill(out + hi, out + n, std::int16_t{0});
    out += n;
    count -= n;
  }
}

bool IsQuiet(const Timeline& tl, std::int64_t* quietSince) {
  std::int64_t since = std::max(tl.cursor, tl.soundingUntil);
  if (tl.cursor > tl.rendered || tl.soundingUntil > tl.rendered) return false;
  for (const VoiceTrack& vt : tl.voices) {
    if (vt.hz != 0) return false;
    if (vt.edges.empty()) continue;
    const ToneEdge& last = vt.edges.back();
    if (last.width < 0) return false;
    const std::int64_t end = RampEnd(last);
    if (end > tl.rendered) return false;
    since = std::max(since, end);
  }
  if (quietSince) *quietSince = since;
  return true;
}

void SilenceAll(Timeline& tl, std::int64_t devicePos) {
  for (int v = 0; v < kVoiceCount; ++v) SetTone(tl, v, 0, devicePos);
}

void SetFixed(Timeline& tl, std::int64_t pos) {
  tl.fixed = std::max(tl.fixed, std::min(pos, tl.rendered));
}

std::int64_t TakeRewrite(Timeline& tl) {
  if (tl.changed >= tl.rendered) {
    tl.changed = kNothingToRewrite;
    return -1;
  }
  const std::int64_t from = std::max(tl.changed, tl.fixed);
  tl.changed = kNothingToRewrite;
  // Ramps settled while generating ahead are worked out again from here.
  for (VoiceTrack& vt : tl.voices)
    for (ToneEdge& e : vt.edges)
      if (e.width >= 0 && e.at - FreezeDistance(tl) >= from) e.width = -1;
  tl.rendered = from;
  return from;
}

}  // namespace audio
