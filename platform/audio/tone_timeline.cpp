// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/tone_timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

// One cycle of the sine, one value per phase step of 1/rate of a cycle:
// the phase is exact, so the table holds every value the carrier takes.
// Built once per rate and thread (the playback thread has its own).
float SineAt(std::int64_t phase, int rate) {
  thread_local int builtFor = 0;
  thread_local std::vector<float> cycle;
  if (builtFor != rate) {
    cycle.resize(static_cast<std::size_t>(rate));
    for (int p = 0; p < rate; ++p)
      cycle[static_cast<std::size_t>(p)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * p / rate));
    builtFor = rate;
  }
  return cycle[static_cast<std::size_t>(phase)];
}

double Carrier(Wave wave, std::int64_t phase, int hz, int rate) {
  switch (wave) {
    case Wave::Square: {
      const double t = static_cast<double>(phase) / rate;
      const double dt = static_cast<double>(hz) / rate;
      double v = t < 0.5 ? 1.0 : -1.0;
      v += PolyBlep(t, dt);
      double t2 = t + 0.5;
      if (t2 >= 1.0) t2 -= 1.0;
      v -= PolyBlep(t2, dt);
      return v;
    }
    case Wave::Staircase: {
      const int step = static_cast<int>((phase * 13) / rate);  // 0..12
      return StaircaseLevels()[static_cast<std::size_t>(step)];
    }
    case Wave::Flat:
      return 1.0;
    case Wave::Sine:
      return SineAt(phase, rate);
  }
  return 0.0;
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

void RenderVoice(Timeline& tl, int voice, float* out, int count) {
  VoiceTrack& vt = tl.voices[voice];
  const std::int64_t a = tl.rendered;
  const std::int64_t b = a + count;
  FreezeWidths(tl, vt, b);
  const Wave wave = tl.params.waves[voice];
  const double amp = tl.params.amplitude;
  const int rate = tl.params.sampleRate;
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
    for (std::int64_t n = lo; n < hi; ++n) {
      double g = Rise(n, e.at, e.width);
      if (next && next->width >= 0) g *= 1.0 - Rise(n, next->at, next->width);
      if (g <= 0.0) continue;
      out[n - a] += static_cast<float>(amp * g * Carrier(wave, PhaseAt(n, e.at, e.hz, rate), e.hz, rate));
    }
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

void RenderSamples(Timeline& tl, float* out, int count) {
  if (count <= 0) return;
  std::fill(out, out + count, 0.0f);
  for (int v = 0; v < kVoiceCount; ++v) RenderVoice(tl, v, out, count);
  for (int i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  if (tl.after.apply) tl.after.apply(tl.after.context, tl.rendered, out, count);
  tl.rendered += count;
  if (!tl.rewritable) tl.fixed = tl.rendered;
}

void RenderPcm16(Timeline& tl, std::int16_t* out, int count) {
  constexpr int kChunk = 256;
  float buf[kChunk];
  while (count > 0) {
    const int n = std::min(count, kChunk);
    RenderSamples(tl, buf, n);
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(std::lround(buf[i] * 32767.0f));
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
