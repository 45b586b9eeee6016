// SPDX-License-Identifier: GPL-3.0-or-later
// The generator against the formula: every sample RenderSamples and
// RenderPcm16 make is the one a plain generator makes, written here the
// straightforward way (for each sample and each tone: the ramps' raised
// cosines, the phase by a modulo, the carrier's formula, the clamp to full
// scale, the hook over the mix, std::lround).  The generator takes short
// cuts (the flat middle of a tone, the phase stepped, runs of the square's
// levels, repeated cycles, silence skipped, its own rounding); none of them
// may change a bit of any sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/audio/band_conditions.h"
#include "platform/audio/tone_timeline.h"

namespace {

struct Edge {
  int voice;
  std::int64_t at;
  int hz;
};

enum class Hook { None, Band, Gain };

struct Timeline {
  const char* name;
  audio::TimelineParams params;
  std::vector<Edge> edges;  // in time order
  std::int64_t length;      // samples compared
  Hook hook = Hook::None;
  bool ahead = false;       // generated ahead of the device, with rewrites
};

// ---- The plain generator ----

double RefRise(std::int64_t n, std::int64_t at, double w) {
  const double x = static_cast<double>(n - at) + 0.5;
  if (w < 1e-9) return x > 0 ? 1.0 : 0.0;
  if (x <= -w / 2) return 0.0;
  if (x >= w / 2) return 1.0;
  return 0.5 + 0.5 * std::sin(std::numbers::pi * x / w);
}

double RefBlep(double t, double dt) {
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

double RefCarrier(audio::Wave wave, std::int64_t phase, int hz, int rate) {
  switch (wave) {
    case audio::Wave::Square: {
      const double t = static_cast<double>(phase) / rate;
      const double dt = static_cast<double>(hz) / rate;
      double v = t < 0.5 ? 1.0 : -1.0;
      v += RefBlep(t, dt);
      double t2 = t + 0.5;
      if (t2 >= 1.0) t2 -= 1.0;
      return v - RefBlep(t2, dt);
    }
    case audio::Wave::Staircase: {
      const int step = static_cast<int>(phase * 13 / rate);
      return (audio::SineTableValue(step + 1) - 128) / 128.0;
    }
    case audio::Wave::Flat:
      return 1.0;
    case audio::Wave::Sine:
      return static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(phase) / rate));
  }
  return 0;
}

struct RefEdge {
  std::int64_t at;
  int hz;
  double width;
};

// Each edge's ramp: the full width, narrowed to the tone or silence on
// either side of it.
std::vector<RefEdge> RefVoice(const Timeline& t, int voice) {
  std::vector<RefEdge> v;
  for (const Edge& e : t.edges)
    if (e.voice == voice) v.push_back({e.at, e.hz, 0});
  for (std::size_t k = 0; k < v.size(); ++k) {
    double w = t.params.rampSamples;
    if (k > 0) w = std::min(w, static_cast<double>(v[k].at - v[k - 1].at));
    if (k + 1 < v.size()) w = std::min(w, static_cast<double>(v[k + 1].at - v[k].at));
    v[k].width = std::max(0.0, w);
  }
  return v;
}

void GainHook(void*, std::int64_t, float* samples, int count) {
  for (int i = 0; i < count; ++i) samples[i] *= 1.7f;
}

void StartBand(audio::BandStream& band, const audio::TimelineParams& p) {
  audio::BandConditions c;
  c.noise = true;
  c.snrDb = 6;
  c.qsbHz = 0.5;
  c.qrmStations = 2;
  audio::StartBandStream(band, c, {p.sampleRate, 600, p.amplitude, p.waves[0]}, 11, 0);
}

void SetHook(audio::Timeline& tl, Hook hook, audio::BandStream& band) {
  if (hook == Hook::Band) {
    StartBand(band, tl.params);
    tl.after = {&audio::ApplyBandHook, &band};
  }
  if (hook == Hook::Gain) tl.after = {&GainHook, nullptr};
}

std::vector<float> Reference(const Timeline& t) {
  const audio::TimelineParams& p = t.params;
  const int rate = p.sampleRate;
  std::vector<RefEdge> voices[audio::kVoiceCount];
  for (int v = 0; v < audio::kVoiceCount; ++v) voices[v] = RefVoice(t, v);
  audio::Timeline hookHolder;
  audio::ResetTimeline(hookHolder, p);
  audio::BandStream band;
  SetHook(hookHolder, t.hook, band);
  std::vector<float> out(static_cast<std::size_t>(t.length));
  for (std::int64_t n = 0; n < t.length; ++n) {
    float sum = 0.0f;
    for (int v = 0; v < audio::kVoiceCount; ++v) {
      const std::vector<RefEdge>& es = voices[v];
      for (std::size_t k = 0; k < es.size(); ++k) {
        const RefEdge& e = es[k];
        if (e.hz == 0) continue;
        const RefEdge* next = k + 1 < es.size() ? &es[k + 1] : nullptr;
        if (n < e.at - static_cast<std::int64_t>(std::ceil(e.width / 2)) - 1) continue;
        if (next && n >= next->at + static_cast<std::int64_t>(std::ceil(next->width / 2)) + 1) continue;
        double g = RefRise(n, e.at, e.width);
        if (next) g *= 1.0 - RefRise(n, next->at, next->width);
        if (g <= 0.0) continue;
        std::int64_t phase = ((n - e.at) * e.hz) % rate;
        if (phase < 0) phase += rate;
        sum += static_cast<float>(p.amplitude * g * RefCarrier(p.waves[v], phase, e.hz, rate));
      }
    }
    sum = std::clamp(sum, -1.0f, 1.0f);
    if (hookHolder.after.apply) hookHolder.after.apply(hookHolder.after.context, n, &sum, 1);
    out[static_cast<std::size_t>(n)] = sum;
  }
  return out;
}

// ---- The generator, driven as the outputs drive it ----

// Renders the timeline's edges `chunk` samples at a time, as floats or as
// PCM, into out[0..length).  Just in time: each edge is placed before the
// generator comes within a margin of it.  Ahead: the generator runs 4800
// samples beyond a device that takes 480 at a time; each edge lands among
// samples already generated, which are generated again from TakeRewrite on.
template <typename Sample>
void Generate(const Timeline& t, int chunk, std::vector<Sample>& out, int* rewrites) {
  audio::Timeline tl;
  audio::ResetTimeline(tl, t.params);
  tl.rewritable = t.ahead;
  audio::BandStream band;
  SetHook(tl, t.hook, band);
  out.clear();
  auto renderTo = [&](std::int64_t end) {
    while (tl.rendered < end) {
      const int n = static_cast<int>(std::min<std::int64_t>(chunk, end - tl.rendered));
      out.resize(static_cast<std::size_t>(tl.rendered + n));
      if constexpr (std::is_same_v<Sample, float>)
        audio::RenderSamples(tl, out.data() + tl.rendered, n);
      else
        audio::RenderPcm16(tl, out.data() + tl.rendered, n);
    }
  };
  constexpr std::int64_t kMargin = 400;  // beyond a ramp and the freezing of its width
  constexpr std::int64_t kPeriod = 480, kAhead = 4800;
  auto advanceDevice = [&](std::int64_t until) {
    while (tl.fixed + kPeriod <= until) {
      renderTo(tl.fixed + kAhead);
      audio::SetFixed(tl, tl.fixed + kPeriod);
    }
  };
  for (const Edge& e : t.edges) {
    if (t.ahead) {
      advanceDevice(e.at - kMargin);
    } else {
      while (tl.rendered + chunk <= e.at - kMargin) renderTo(tl.rendered + chunk);
    }
    tl.cursor = e.at;
    audio::SetTone(tl, e.voice, e.hz, t.ahead ? tl.fixed : tl.rendered);
    const audio::ToneEdge& placed = tl.voices[e.voice].edges.back();
    ASSERT_EQ(placed.at, e.at) << "the script's edge landed elsewhere";
    ASSERT_EQ(placed.hz, e.hz);
    if (t.ahead) {
      const std::int64_t from = audio::TakeRewrite(tl);
      if (from >= 0) {
        out.resize(static_cast<std::size_t>(from));
        ++*rewrites;
      }
    }
  }
  if (t.ahead) advanceDevice(t.length);
  renderTo(t.length);
  out.resize(static_cast<std::size_t>(t.length));
}

// ---- The timelines ----

audio::TimelineParams Params(int rate, audio::Wave speaker, audio::Wave dac, double amplitude = 0.5) {
  audio::TimelineParams p;
  p.sampleRate = rate;
  p.rampSamples = 4 * rate / 1000;
  p.leadSamples = p.rampSamples;
  p.aheadSamples = 15 * rate / 1000;
  p.amplitude = amplitude;
  p.waves[audio::kSpeakerVoice] = speaker;
  p.waves[audio::kDacVoice] = dac;
  return p;
}

// A voice keyed from `start`: alternately on (hz) and off for the lengths
// given, in samples.
void Key(std::vector<Edge>& edges, int voice, int hz, std::int64_t start, const std::vector<std::int64_t>& lengths) {
  std::int64_t at = start;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    edges.push_back({voice, at, i % 2 == 0 ? hz : 0});
    at += lengths[i];
  }
  if (lengths.size() % 2 == 1) edges.push_back({voice, at, 0});
}

void InTimeOrder(std::vector<Edge>& edges) {
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
}

// "PARIS " keyed at a dot of d samples.
std::vector<std::int64_t> Paris(std::int64_t d) {
  std::vector<std::int64_t> l;
  const char* code[] = {".--.", ".-", ".-.", "..", "..."};
  for (const char* c : code) {
    for (const char* p = c; *p; ++p) {
      l.push_back(*p == '-' ? 3 * d : d);
      l.push_back(d);
    }
    l.back() = 3 * d;
  }
  l.back() = 7 * d;
  return l;
}

Timeline Keyed(const char* name, audio::TimelineParams p, int voice, int hz, std::int64_t dot) {
  Timeline t{name, p, {}, 0};
  Key(t.edges, voice, hz, 500, Paris(dot));
  t.length = t.edges.back().at + 2000;
  return t;
}

// Elements and gaps shorter than a ramp, down to one sample, and some just
// around its width: the ramps are narrowed on one side, on both, or not.
std::vector<std::int64_t> ShortElements(int ramp) {
  return {1, 1, 2, 3, 5, 1, 17, 2, ramp - 1, ramp, ramp + 1, 1, ramp / 2, ramp / 2 + 1, 3 * ramp, 7,
          ramp + 5, 2 * ramp, 1, 1};
}

std::vector<Timeline> Timelines() {
  using W = audio::Wave;
  std::vector<Timeline> ts;
  ts.push_back(Keyed("square_speaker_48k", Params(48000, W::Square, W::Staircase), audio::kSpeakerVoice, 600, 960));
  ts.push_back(Keyed("staircase_dac_48k", Params(48000, W::Square, W::Staircase), audio::kDacVoice, 750, 700));
  ts.push_back(Keyed("sine_44k1", Params(44100, W::Sine, W::Staircase), audio::kSpeakerVoice, 700, 1000));
  ts.push_back(Keyed("sine_48k_pitch_of_long_cycle", Params(48000, W::Sine, W::Staircase), audio::kSpeakerVoice,
                     601, 1500));
  ts.push_back(Keyed("flat_8k", Params(8000, W::Flat, W::Staircase), audio::kSpeakerVoice, 600, 300));
  ts.push_back(Keyed("staircase_8k", Params(8000, W::Square, W::Staircase), audio::kDacVoice, 1000, 250));
  // (At exactly half an even rate the band-limited square is silent.)
  ts.push_back(Keyed("square_odd_rate_at_half_the_rate", Params(11025, W::Square, W::Staircase),
                     audio::kSpeakerVoice, 11025 / 2, 200));
  ts.push_back(Keyed("square_8k_near_half_the_rate", Params(8000, W::Square, W::Staircase), audio::kSpeakerVoice,
                     3999, 200));
  ts.push_back(Keyed("square_odd_rate_11025", Params(11025, W::Square, W::Staircase), audio::kSpeakerVoice, 1033,
                     400));
  ts.push_back(Keyed("square_44k1_low_pitch", Params(44100, W::Square, W::Staircase), audio::kSpeakerVoice, 50,
                     3000));
  // Square tones held long at pitches whose phase takes every step of the
  // cycle, so that every phase near the wave's two steps comes up.
  for (auto [name, rate, hz] : {std::tuple{"square_held_48k_pitch_of_long_cycle", 48000, 601},
                                std::tuple{"square_held_odd_rate_11025", 11025, 1033}}) {
    Timeline t{name, Params(rate, W::Square, W::Staircase), {}, 0};
    Key(t.edges, audio::kSpeakerVoice, hz, 500, {rate + 100, 300, rate / 3});
    t.length = t.edges.back().at + 500;
    ts.push_back(t);
  }
  for (auto [name, rate, wave] : {std::tuple{"short_elements_square_48k", 48000, W::Square},
                                  std::tuple{"short_elements_sine_8k", 8000, W::Sine},
                                  std::tuple{"short_elements_flat_44k1", 44100, W::Flat}}) {
    Timeline t{name, Params(rate, wave, W::Staircase), {}, 0};
    Key(t.edges, audio::kSpeakerVoice, 900, 500, ShortElements(t.params.rampSamples));
    t.length = t.edges.back().at + 1000;
    ts.push_back(t);
  }
  {
    Timeline t{"two_voices_overlapping", Params(48000, W::Square, W::Staircase), {}, 0};
    Key(t.edges, audio::kSpeakerVoice, 600, 500, Paris(700));
    Key(t.edges, audio::kDacVoice, 900, 1700, Paris(900));
    InTimeOrder(t.edges);
    t.length = t.edges.back().at + 2000;
    ts.push_back(t);
  }
  {
    Timeline t{"pitch_changes_without_a_gap", Params(48000, W::Square, W::Sine), {}, 0};
    for (int v : {audio::kSpeakerVoice, audio::kDacVoice})
      for (auto [at, hz] : {std::pair{500, 600}, {3000, 900}, {3100, 450}, {3103, 1200}, {9000, 0}})
        t.edges.push_back({v, at + 37 * v, hz});
    InTimeOrder(t.edges);
    t.length = 11000;
    ts.push_back(t);
  }
  {
    // Two voices at 0.9 each, over full scale where they overlap.
    Timeline t{"two_voices_clipped_at_full_scale", Params(48000, W::Square, W::Sine, 0.9), {}, 0};
    Key(t.edges, audio::kSpeakerVoice, 500, 500, Paris(500));
    Key(t.edges, audio::kDacVoice, 800, 800, Paris(600));
    InTimeOrder(t.edges);
    t.length = t.edges.back().at + 1000;
    ts.push_back(t);
  }
  {
    Timeline t = Keyed("band_conditions", Params(48000, W::Sine, W::Staircase), audio::kSpeakerVoice, 600, 600);
    t.name = "band_conditions";
    t.hook = Hook::Band;
    ts.push_back(t);
  }
  {
    // A hook that lifts the mix over full scale: the 16-bit samples wrap as
    // lround's values cast to 16 bits do.
    Timeline t{"hook_beyond_full_scale", Params(44100, W::Square, W::Staircase, 0.8), {}, 0};
    Key(t.edges, audio::kSpeakerVoice, 700, 500, Paris(400));
    Key(t.edges, audio::kDacVoice, 1100, 900, Paris(500));
    InTimeOrder(t.edges);
    t.length = t.edges.back().at + 1000;
    t.hook = Hook::Gain;
    ts.push_back(t);
  }
  {
    Timeline t = Keyed("rewritten_ahead_square", Params(48000, W::Square, W::Staircase), audio::kSpeakerVoice, 600,
                       2400);
    t.name = "rewritten_ahead_square";
    t.ahead = true;
    ts.push_back(t);
  }
  {
    Timeline t{"rewritten_ahead_two_voices_short_elements", Params(48000, W::Sine, W::Staircase), {}, 0};
    Key(t.edges, audio::kSpeakerVoice, 700, 2000, ShortElements(t.params.rampSamples));
    Key(t.edges, audio::kDacVoice, 500, 1000, Paris(1200));
    InTimeOrder(t.edges);
    t.length = t.edges.back().at + 3000;
    t.ahead = true;
    ts.push_back(t);
  }
  return ts;
}

struct Case {
  Timeline timeline;
  int chunk;
};

std::vector<Case> Cases() {
  std::vector<Case> cs;
  for (const Timeline& t : Timelines())
    for (int chunk : {1, 7, 256, 4800}) cs.push_back({t, chunk});
  return cs;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.timeline.name << ", chunks of " << c.chunk; }

class ToneGenerator : public ::testing::TestWithParam<Case> {};

TEST_P(ToneGenerator, EverySampleIsTheFormulasToTheBit) {
  const Case& c = GetParam();
  const std::vector<float> want = Reference(c.timeline);

  std::vector<float> floats;
  int rewrites = 0;
  Generate(c.timeline, c.chunk, floats, &rewrites);
  if (HasFatalFailure()) return;
  if (c.timeline.ahead) {
    EXPECT_GT(rewrites, 0) << "no edge landed among generated samples";
  }
  ASSERT_EQ(floats.size(), want.size());
  std::size_t floatDiffer = 0, firstFloat = want.size();
  for (std::size_t i = 0; i < want.size(); ++i)
    if (std::bit_cast<std::uint32_t>(floats[i]) != std::bit_cast<std::uint32_t>(want[i])) {
      if (floatDiffer++ == 0) firstFloat = i;
    }
  EXPECT_EQ(floatDiffer, 0u) << "first at sample " << firstFloat << ": "
                             << (firstFloat < want.size() ? floats[firstFloat] : 0) << " for "
                             << (firstFloat < want.size() ? want[firstFloat] : 0);

  std::vector<std::int16_t> pcm;
  rewrites = 0;
  Generate(c.timeline, c.chunk, pcm, &rewrites);
  if (HasFatalFailure()) return;
  ASSERT_EQ(pcm.size(), want.size());
  std::size_t pcmDiffer = 0, firstPcm = want.size();
  bool sounded = false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto expected = static_cast<std::int16_t>(std::lround(want[i] * 32767.0f));
    if (expected != 0) sounded = true;
    if (pcm[i] != expected && pcmDiffer++ == 0) firstPcm = i;
  }
  EXPECT_TRUE(sounded) << "the timeline makes no sound to compare";
  EXPECT_EQ(pcmDiffer, 0u) << "first at sample " << firstPcm;
}

INSTANTIATE_TEST_SUITE_P(Timelines, ToneGenerator, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.timeline.name) + "_chunk_" +
                                  std::to_string(param.param.chunk);
                         });

// The rounding to 16 bits is lround's, halves away from zero, for floats
// at and around every half step from -1.5 to 1.5 of full scale: through a
// hook (which may leave the mix beyond full scale) and through the clamped
// mix of a flat tone whose amplitude is the level.
TEST(ToneGeneratorRounding, HalfStepsGoAwayFromZeroAsLroundDoes) {
  struct Level {
    float value;
  };
  auto hold = [](void* level, std::int64_t, float* s, int n) {
    for (int i = 0; i < n; ++i) s[i] = static_cast<Level*>(level)->value;
  };
  std::size_t differ = 0, exactHalves = 0;
  float firstBad = 0;
  for (int k = -49151; k <= 49150; k += 7) {
    float level = static_cast<float>((k + 0.5) / 32767.0);
    for (int i = 0; i < 4; ++i) level = std::nextafter(level, -2.0f);
    for (int i = 0; i < 9; ++i, level = std::nextafter(level, 2.0f)) {
      const float y = level * 32767.0f;
      if (y - std::trunc(y) == 0.5f || y - std::trunc(y) == -0.5f) ++exactHalves;
      const auto expected = static_cast<std::int16_t>(std::lround(y));

      audio::Timeline hooked;
      audio::ResetTimeline(hooked, Params(48000, audio::Wave::Flat, audio::Wave::Flat));
      Level held{level};
      hooked.after = {hold, &held};
      std::int16_t out[8] = {};
      audio::RenderPcm16(hooked, out, 8);
      if (out[5] != expected && differ++ == 0) firstBad = level;

      if (std::fabs(level) > 1.0f || k % 5 != 0) continue;
      audio::Timeline flat;
      audio::ResetTimeline(flat, Params(48000, audio::Wave::Flat, audio::Wave::Flat, level));
      audio::SetTone(flat, audio::kSpeakerVoice, 600, 0);
      std::int16_t tone[512] = {};
      audio::RenderPcm16(flat, tone, 512);
      if (tone[500] != expected && differ++ == 0) firstBad = level;
    }
  }
  EXPECT_GT(exactHalves, 1000u) << "the levels miss the half steps they are meant to test";
  EXPECT_EQ(differ, 0u) << "first at level " << firstBad;
}

}  // namespace
