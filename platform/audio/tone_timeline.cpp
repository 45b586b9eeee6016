// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/tone_timeline.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/tone_samples.h"

namespace audio {
namespace {

// Samples before an edge at which its ramp width must be settled: half the
// widest ramp, and one more for the half-sample centring.
std::int64_t FreezeDistance(const Timeline& tl) { return tl.params.rampSamples / 2 + 2; }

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
    ToneSpan span{e.at, e.width, e.hz, false, 0, 0, lo, hi};
    if (next && next->width >= 0) {
      span.ends = true;
      span.endAt = next->at;
      span.endWidth = next->width;
    }
    AddTone(span, wave, amp, rate, a, out);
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
      AnyToPcm16(buf + lo, out + lo, hi - lo);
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
