// SPDX-License-Identifier: GPL-3.0-or-later
// The audio timeline and its generator, driven offline the way the sound
// backend drives them: the "device" takes one period at a time, the program
// places edges and waits on the cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "morse/tone_output.h"
#include "platform/audio/tone_timeline.h"
#include "tests/common/wav.h"

namespace {

using audio::kSamplesPerMs;

// A program and a device sharing one timeline.  The device is given one
// period after another; a wait of the program lasts until the generator has
// reached the wait's end (less the ahead margin), exactly as in the backend.
struct Rig {
  audio::Timeline tl;
  std::vector<std::int16_t> out;
  int period = 48;
  std::mt19937 rng{1};
  int lateMax = 0;  // after a wait the program is late by up to this many samples

  explicit Rig(audio::TimelineParams p = {}) { audio::ResetTimeline(tl, p); }

  void Pump(int n) {
    while (n > 0) {
      const int k = std::min(n, period);
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(k));
      audio::RenderPcm16(tl, out.data() + at, k);
      n -= k;
    }
  }
  void Tone(int hz, int voice = audio::kSpeakerVoice) { audio::SetTone(tl, voice, hz, tl.rendered); }
  void WaitSamples(std::int64_t samples) {
    const std::int64_t target = audio::AdvanceCursor(tl, samples, tl.rendered);
    while (tl.rendered < target) Pump(period);
    if (lateMax > 0) Pump(std::uniform_int_distribution<int>(0, lateMax)(rng));
  }
  void Wait(int ms) { WaitSamples(static_cast<std::int64_t>(ms) * kSamplesPerMs); }
  // Lets everything queued play out, plus some silence.
  void Finish() {
    audio::SilenceAll(tl, tl.rendered);
    std::int64_t since = 0;
    while (!audio::IsQuiet(tl, &since)) Pump(period);
    Pump(4800);
  }
  void Key(const std::string& text, int dotMs, int hz);
};

// Sends text as Morse: a dot d on and d off, a dash 3d on and d off, the end
// of a character 3d more, a space 5d.
template <typename R>
void KeyText(R& rig, const std::string& text, int dotMs, int hz, int voice = audio::kSpeakerVoice) {
  for (char c : text) {
    if (c == ' ') {
      rig.Wait(5 * dotMs);
      continue;
    }
    const char* el = wavtest::MorseElements(c);
    if (!el) continue;
    for (const char* p = el; *p; ++p) {
      rig.Tone(hz, voice);
      rig.Wait(*p == '-' ? 3 * dotMs : dotMs);
      rig.Tone(0, voice);
      rig.Wait(dotMs);
    }
    rig.Wait(3 * dotMs);
  }
}

void Rig::Key(const std::string& text, int dotMs, int hz) { KeyText(*this, text, dotMs, hz); }

// The same program on a device whose queued samples can be replaced (a sound
// server's stream): the generator runs `ahead` samples beyond the device,
// which takes one period at a time; every edge the program places lands among
// samples already generated, and the device has them generated again from
// where TakeRewrite says.  `out` is what the device ends up with.
struct AheadRig {
  audio::Timeline tl;
  std::vector<std::int16_t> out;
  int period = 48;
  int ahead = 4800;
  std::mt19937 rng{1};
  int lateMax = 0;
  int rewrites = 0;

  explicit AheadRig(audio::TimelineParams p = {}) {
    audio::ResetTimeline(tl, p);
    tl.rewritable = true;
  }
  void Fill() {
    const std::int64_t from = audio::TakeRewrite(tl);
    if (from >= 0) {
      out.resize(static_cast<std::size_t>(from));
      ++rewrites;
    }
    const std::int64_t end = tl.fixed + ahead;
    if (tl.rendered >= end) return;
    const std::size_t at = out.size();
    out.resize(static_cast<std::size_t>(end));
    audio::RenderPcm16(tl, out.data() + at, static_cast<int>(end - static_cast<std::int64_t>(at)));
  }
  void Advance(int n) {
    Fill();
    audio::SetFixed(tl, tl.fixed + n);
    Fill();
  }
  void Tone(int hz, int voice = audio::kSpeakerVoice) {
    audio::SetTone(tl, voice, hz, tl.fixed);
    Fill();
  }
  void WaitSamples(std::int64_t samples) {
    const std::int64_t target = audio::AdvanceCursor(tl, samples, tl.fixed);
    while (tl.fixed < target) Advance(period);
    if (lateMax > 0) Advance(std::uniform_int_distribution<int>(0, lateMax)(rng));
  }
  void Wait(int ms) { WaitSamples(static_cast<std::int64_t>(ms) * kSamplesPerMs); }
};

audio::TimelineParams WithWave(audio::Wave w) {
  audio::TimelineParams p;
  p.waves[audio::kSpeakerVoice] = w;
  return p;
}

// The staircase the sound card plays is the table the Morse engine builds
// (whose values the sender's tests check): the two never part.
TEST(AudioTimeline, SineTableValuesAreTheEnginesTable) {
  BuildSineTable();
  for (int i = 1; i <= 13; ++i) EXPECT_EQ(audio::SineTableValue(i), SineTable[static_cast<std::size_t>(i)]) << "S" << i;
}

// "PARIS " keyed at several speeds on each carrier, with the program on time
// and with it waking late after every wait (as a loaded scheduler makes it,
// up to the margin the timeline allows): every tone and every gap, measured
// between 50 % points, is its nominal length.
TEST(AudioTimeline, ParisExactAtEverySpeedAndCarrier) {
  struct Case {
    audio::Wave wave;
    wavtest::Carrier carrier;
    int hz;
  };
  const Case cases[] = {
      {audio::Wave::Flat, wavtest::Carrier::Square, 600},
      {audio::Wave::Square, wavtest::Carrier::Square, 600},
      {audio::Wave::Square, wavtest::Carrier::Square, 1234},
      {audio::Wave::Staircase, wavtest::Carrier::Staircase, 600},
      {audio::Wave::Staircase, wavtest::Carrier::Staircase, 777},
  };
  for (const Case& c : cases) {
    for (int cpm : {10, 60, 125, 250}) {
      const audio::TimelineParams params = WithWave(c.wave);
      // The most a program may be late: what is left of the ahead margin when
      // the device has been given one period more than the wait's end and
      // must still be half a ramp (and two samples) short of the next edge.
      for (int late : {0, params.aheadSamples - params.rampSamples / 2 - 2 - 48}) {
        const int d = wavtest::DotMsForCpm(cpm);
        Rig rig(params);
        rig.lateMax = late;
        rig.Key("PARIS PARIS", d, c.hz);
        rig.Finish();
        wavtest::MeasureOptions mo;
        mo.carrier = c.carrier;
        mo.hz = c.hz;
        const auto tones = wavtest::FindTones(rig.out, mo);
        const auto nominal = wavtest::NominalTones("PARIS PARIS", d);
        const auto err = wavtest::CompareTones(tones, nominal);
        SCOPED_TRACE("wave " + std::to_string(static_cast<int>(c.wave)) + " hz " + std::to_string(c.hz) + " cpm " +
                     std::to_string(cpm) + " late " + std::to_string(late));
        ASSERT_TRUE(err.countMatches) << tones.size() << " tones, expected " << nominal.size();
        EXPECT_LT(err.maxTone, 0.1);
        EXPECT_LT(err.maxGap, 0.1);
      }
    }
  }
}

// The bare envelope (flat carrier) around each edge: a raised cosine centred
// half-way between the edge's sample and the one before, point-symmetric
// about its 50 % point, 4 ms wide, narrowed to the tone or gap beside it when
// that is shorter.
TEST(AudioTimeline, RampsAreCentredSymmetricAndNarrowedWhenNeeded) {
  struct Case {
    int toneSamples;  // length of the first tone
    int gapSamples;   // silence before the second tone
    int wOn1, wOff1, wOn2;  // expected ramp widths
  };
  const Case cases[] = {
      {4800, 4800, 192, 192, 192},  // everything long: full 4 ms ramps
      {100, 4800, 100, 100, 192},   // a short tone narrows both its ramps
      {4800, 50, 192, 50, 50},      // a short gap narrows the ramps beside it
      {30, 20, 30, 20, 20},         // both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("tone " + std::to_string(c.toneSamples) + " gap " + std::to_string(c.gapSamples));
    Rig rig(WithWave(audio::Wave::Flat));
    rig.Pump(960);
    rig.Tone(600);
    const std::int64_t on1 = rig.tl.cursor;
    rig.WaitSamples(c.toneSamples);
    rig.Tone(0);
    const std::int64_t off1 = rig.tl.cursor;
    rig.WaitSamples(c.gapSamples);
    rig.Tone(600);
    const std::int64_t on2 = rig.tl.cursor;
    rig.WaitSamples(4800);
    rig.Finish();
    ASSERT_EQ(off1 - on1, c.toneSamples);
    ASSERT_EQ(on2 - off1, c.gapSamples);

    const double amp = 0.5 * 32767;
    auto env = [&](std::int64_t n) { return rig.out[static_cast<std::size_t>(n)] / amp; };
    struct Edge {
      std::int64_t at;
      int width;
      bool rising;
    };
    for (const Edge& e : {Edge{on1, c.wOn1, true}, Edge{off1, c.wOff1, false}, Edge{on2, c.wOn2, true}}) {
      SCOPED_TRACE("edge at " + std::to_string(e.at) + (e.rising ? " rising" : " falling"));
      const int half = e.width / 2;
      // Point symmetry about at - 0.5: samples at-1-i and at+i sum to one.
      for (int i = 0; i < half; ++i) EXPECT_NEAR(env(e.at - 1 - i) + env(e.at + i), 1.0, 2e-4) << "i=" << i;
      // Width: the ramp has started half a width before the edge and is over
      // half a width after it.
      const double outside = e.rising ? 0.0 : 1.0;
      if (e.width > 1) {
        // (3e-3: where a gap is as short as the ramps, the next ramp's first
        // sample follows at once.)
        EXPECT_NEAR(env(e.at - half - 1), outside, 3e-3);
        EXPECT_GT(std::abs(env(e.at - half + 1) - outside), 1e-5);
        EXPECT_NEAR(env(e.at + half), 1 - outside, 3e-3);
      }
      // The 50 % point, interpolated, lies at at - 0.5.
      const double a = env(e.at - 1), b = env(e.at);
      EXPECT_NEAR(static_cast<double>(e.at - 1) + (0.5 - a) / (b - a), static_cast<double>(e.at) - 0.5, 0.01);
    }
    // Never above one, and a smooth rise: no step larger than the steepest
    // point of the narrowest ramp allows.
    const int narrowest = std::min({c.wOn1, c.wOff1, c.wOn2});
    const double maxStep = std::numbers::pi / (2.0 * narrowest) + 1e-3;
    for (std::size_t n = 1; n < rig.out.size(); ++n) {
      ASSERT_LE(rig.out[n] / amp, 1.0 + 1e-4);
      ASSERT_LE(std::abs(rig.out[n] - rig.out[n - 1]) / amp, maxStep) << "at " << n;
    }
  }
}

// The staircase: the 13 SineTable values less 128, each held 1/(13 hz) s,
// starting one step past the midpoint at the tone's edge.
TEST(AudioTimeline, StaircaseHoldsTheSineTableSteps) {
  for (int hz : {600, 440, 1000}) {
    SCOPED_TRACE(hz);
    Rig rig(WithWave(audio::Wave::Staircase));
    rig.Pump(960);
    rig.Tone(hz, audio::kDacVoice);
    const std::int64_t on = rig.tl.cursor;
    rig.Wait(500);
    rig.Tone(0, audio::kDacVoice);
    rig.Finish();
    for (std::int64_t m = 200; m < 500 * 48 - 200; ++m) {
      const std::int64_t step = (m * hz * 13 / 48000) % 13;  // 0 = S1
      const double want = (audio::SineTableValue(static_cast<int>(step) + 1) - 128) / 128.0 * 0.5;
      ASSERT_NEAR(rig.out[static_cast<std::size_t>(on + m)] / 32767.0, want, 1e-4) << "sample " << m;
    }
  }
}

// Amplitude of the frequency f in s (a single DFT bin).
double Bin(const std::vector<float>& s, double f) {
  std::complex<double> acc = 0;
  for (std::size_t n = 0; n < s.size(); ++n)
    acc += static_cast<double>(s[n]) * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(n) / 48000.0);
  return 2.0 * std::abs(acc) / static_cast<double>(s.size());
}

// The speaker's square wave: recognisably square (odd harmonics at 1/k of
// the fundamental, no even ones), its plateau at the set amplitude, and
// band-limited enough that the aliases of its upper harmonics are far down.
TEST(AudioTimeline, SquareWaveIsSquareAndBandLimited) {
  audio::Timeline tl;
  audio::ResetTimeline(tl, WithWave(audio::Wave::Square));
  auto renderSecond = [&](int hz) {
    audio::ResetTimeline(tl, WithWave(audio::Wave::Square));
    audio::SetTone(tl, audio::kSpeakerVoice, hz, 0);
    std::vector<float> pre(static_cast<std::size_t>(tl.cursor + 2400));
    audio::RenderSamples(tl, pre.data(), static_cast<int>(pre.size()));
    std::vector<float> s(48000);
    audio::RenderSamples(tl, s.data(), 48000);
    return s;
  };
  {
    const auto s = renderSecond(600);
    const double f1 = Bin(s, 600), f2 = Bin(s, 1200), f3 = Bin(s, 1800), f5 = Bin(s, 3000);
    EXPECT_NEAR(f1, 0.5 * 4 / std::numbers::pi, 0.01);
    EXPECT_NEAR(f3 / f1, 1.0 / 3, 0.02);
    EXPECT_NEAR(f5 / f1, 1.0 / 5, 0.02);
    EXPECT_LT(f2 / f1, 0.001);
    int atPeak = 0;
    for (float v : s) atPeak += std::abs(std::abs(v) - 0.5f) < 1e-6f;
    EXPECT_GT(atPeak, 48000 * 9 / 10);
  }
  {
    // 3100 Hz: the 9th harmonic (27900 Hz) folds to 20100 Hz, the 11th
    // (34100 Hz) to 13900 Hz; unfiltered they would be at 1/9 and 1/11 of
    // the fundamental.
    const auto s = renderSecond(3100);
    const double f1 = Bin(s, 3100);
    EXPECT_LT(Bin(s, 20100) / f1, 0.04);
    EXPECT_LT(Bin(s, 13900) / f1, 0.04);
    EXPECT_NEAR(Bin(s, 9300) / f1, 1.0 / 3, 0.05);
  }
}

// Rendering in periods of any size gives the same samples as in one piece:
// nothing is lost or repeated where periods meet.
TEST(AudioTimeline, ChunkingDoesNotChangeTheSamples) {
  auto script = [](audio::Timeline& tl, auto render) {
    audio::SetTone(tl, audio::kSpeakerVoice, 700, tl.rendered);
    tl.cursor += 3000;
    audio::SetTone(tl, audio::kDacVoice, 500, tl.rendered);
    tl.cursor += 1000;
    audio::SetTone(tl, audio::kSpeakerVoice, 0, tl.rendered);
    tl.cursor += 77;
    audio::SetTone(tl, audio::kSpeakerVoice, 900, tl.rendered);
    tl.cursor += 5000;
    audio::SilenceAll(tl, tl.rendered);
    tl.cursor += 2000;
    render(tl, static_cast<int>(tl.cursor + 500));
  };
  std::vector<std::int16_t> whole;
  {
    audio::Timeline tl;
    audio::ResetTimeline(tl, {});
    script(tl, [&](audio::Timeline& t, int n) {
      whole.resize(static_cast<std::size_t>(n));
      audio::RenderPcm16(t, whole.data(), n);
    });
  }
  for (int chunk : {1, 7, 48, 96, 1000}) {
    audio::Timeline tl;
    audio::ResetTimeline(tl, {});
    std::vector<std::int16_t> parts;
    script(tl, [&](audio::Timeline& t, int n) {
      while (static_cast<int>(parts.size()) < n) {
        const int k = std::min(chunk, n - static_cast<int>(parts.size()));
        const std::size_t at = parts.size();
        parts.resize(at + static_cast<std::size_t>(k));
        audio::RenderPcm16(t, parts.data() + at, k);
      }
    });
    EXPECT_EQ(parts, whole) << "chunk " << chunk;
  }
}

// Both carriers start and stop without a click: the first and last samples
// of each tone are tiny and grow smoothly.
TEST(AudioTimeline, TonesStartAndEndWithoutAClick) {
  for (audio::Wave w : {audio::Wave::Square, audio::Wave::Staircase}) {
    for (int hz : {50, 600, 2500, 10000}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(w)) + " " + std::to_string(hz));
      Rig rig(WithWave(w));
      rig.tl.params.waves[audio::kDacVoice] = w;
      rig.Pump(480);
      rig.Tone(hz);
      const std::int64_t on = rig.tl.cursor;
      rig.Wait(60);
      rig.Tone(0);
      const std::int64_t off = rig.tl.cursor;
      rig.Finish();
      // Outside the ramps: silence.
      for (std::int64_t n = 0; n < on - 96; ++n) ASSERT_EQ(rig.out[static_cast<std::size_t>(n)], 0);
      for (std::int64_t n = off + 96; n < static_cast<std::int64_t>(rig.out.size()); ++n)
        ASSERT_EQ(rig.out[static_cast<std::size_t>(n)], 0);
      // The first and last 12 samples of the ramps stay below 1 % of full
      // scale (the raised cosine is there below 0.4 % of its height).
      for (int i = 0; i < 12; ++i) {
        EXPECT_LT(std::abs(rig.out[static_cast<std::size_t>(on - 96 + i)]), 330);
        EXPECT_LT(std::abs(rig.out[static_cast<std::size_t>(off + 95 - i)]), 330);
      }
    }
  }
}

// After the program has been idle, a new tone starts promptly: its edge lands
// the lead past what the device has been given, whatever the old cursor.
// A stop that comes when the generator has already begun a ramp keeps clear
// of it, and the tone keeps a whole, symmetric envelope.
TEST(AudioTimeline, IdleCatchUpAndLateStop) {
  Rig rig(WithWave(audio::Wave::Flat));
  rig.Pump(4800);  // idle: the cursor (0) is far behind
  EXPECT_TRUE(audio::IsQuiet(rig.tl, nullptr));
  rig.Tone(600);
  EXPECT_EQ(rig.tl.cursor, 4800 + rig.tl.params.leadSamples);
  EXPECT_FALSE(audio::IsQuiet(rig.tl, nullptr));
  const std::int64_t on = rig.tl.cursor;
  // The device moving on a little before the program's next call does not
  // move the cursor again (that would lengthen the tone).
  rig.Pump(48);
  audio::CatchUp(rig.tl, rig.tl.rendered + 20);
  EXPECT_EQ(rig.tl.cursor, on);
  // The device runs on to 50 samples before the edge (its ramp width is now
  // fixed, the stop still unknown), then the program stops the tone at once.
  while (rig.tl.rendered < on - 50) rig.Pump(1);
  rig.Tone(0);
  const std::int64_t off = rig.tl.cursor;
  EXPECT_EQ(off, on + 192);  // pushed clear of the on ramp
  rig.Finish();
  wavtest::MeasureOptions mo;
  mo.carrier = wavtest::Carrier::Square;
  const auto tones = wavtest::FindTones(rig.out, mo);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].on, static_cast<double>(on) - 0.5, 0.01);
  EXPECT_NEAR(tones[0].off, static_cast<double>(off) - 0.5, 0.01);
  // A tone held while the device runs far past the cursor (a hand key): its
  // stop lands the lead past the device.
  rig.Tone(600);
  rig.Pump(20000);
  rig.Tone(0);
  EXPECT_EQ(rig.tl.cursor, rig.tl.rendered + rig.tl.params.leadSamples);
}

// Waits alone (the keying lines are timed by them): the first after an idle
// spell ends its whole length after the device's position, the ones after
// it follow on exactly, and a tone placed then keeps its place.
TEST(AudioTimeline, WaitsFromIdleKeepTheirLengths) {
  Rig rig(WithWave(audio::Wave::Flat));
  rig.Pump(4800);
  const std::int64_t first = audio::AdvanceCursor(rig.tl, 2400, rig.tl.rendered);
  EXPECT_EQ(first, 4800 + 2400);
  while (rig.tl.rendered < first) rig.Pump(48);
  const std::int64_t second = audio::AdvanceCursor(rig.tl, 1200, rig.tl.rendered);
  EXPECT_EQ(second - first, 1200);
  // A stretch with the device far ahead again: the same from there.
  rig.Pump(48000);
  const std::int64_t third = audio::AdvanceCursor(rig.tl, 480, rig.tl.rendered + 96);
  EXPECT_EQ(third, rig.tl.rendered + 96 + 480);
  // A program only a little late between two waits loses no more than the
  // lead: the cursor is caught up just past the device.
  while (rig.tl.rendered < rig.tl.cursor + 48) rig.Pump(48);
  audio::AdvanceCursor(rig.tl, 480, rig.tl.rendered);
  EXPECT_EQ(rig.tl.cursor, rig.tl.rendered + rig.tl.params.leadSamples + 480);
}

// A zero-length tone sounds nothing; a change of pitch while sounding
// crossfades without a dip; both voices sound together.
TEST(AudioTimeline, ZeroLengthPitchChangeAndTwoVoices) {
  {
    Rig rig(WithWave(audio::Wave::Flat));
    rig.Tone(600);
    rig.Tone(0);
    rig.Wait(20);
    rig.Finish();
    for (std::int16_t v : rig.out) ASSERT_EQ(v, 0);
  }
  {
    Rig rig(WithWave(audio::Wave::Flat));
    rig.Tone(600);
    rig.Wait(50);
    rig.Tone(800);
    const std::int64_t change = rig.tl.cursor;
    rig.Wait(50);
    rig.Finish();
    for (std::int64_t n = change - 200; n < change + 200; ++n)
      ASSERT_NEAR(rig.out[static_cast<std::size_t>(n)] / 32767.0, 0.5, 1e-4);
  }
  {
    audio::TimelineParams p;
    p.waves[0] = p.waves[1] = audio::Wave::Flat;
    Rig rig(p);
    rig.Tone(600, audio::kSpeakerVoice);
    rig.Tone(900, audio::kDacVoice);
    rig.Wait(50);
    const std::size_t mid = rig.out.size() - 100;
    EXPECT_NEAR(rig.out[mid] / 32767.0, 1.0, 1e-4);
    rig.Tone(0, audio::kDacVoice);
    rig.Wait(50);
    EXPECT_NEAR(rig.out.back() / 32767.0, 0.5, 1e-4);
  }
}

}  // namespace

namespace {

// The program held up between starting an element and placing its wait (a
// playback thread busy writing the silence of a long idle spell, the
// program's thread off the CPU): the device moves on by `stall` samples
// first, up to past the element's start edge.  Every element, the first
// included, keeps its length, and the rest of the text its timing.
TEST(AudioTimeline, AHoldUpBeforeAnElementsWaitKeepsItsLength) {
  const int d = wavtest::DotMsForCpm(250);
  const std::string text = "EN";
  const auto nominal = wavtest::NominalTones(text, d);
  // Within the lead, past the point where the edge's ramp is fixed, past the
  // edge itself, and past the run-ahead margin (a whole-margin hold-up).
  for (int stall : {40, 150, 240, 600, 900}) {
    SCOPED_TRACE("held up " + std::to_string(stall) + " samples");
    for (bool generated : {false, true}) {
      SCOPED_TRACE(generated ? "the generator kept up" : "the generator lagged the clock");
      Rig rig(WithWave(audio::Wave::Flat));
      rig.Pump(4800);
      bool first = true;
      for (char c : text) {
        for (const char* p = wavtest::MorseElements(c); *p; ++p) {
          rig.Tone(600);
          const std::int64_t samples = static_cast<std::int64_t>(*p == '-' ? 3 * d : d) * kSamplesPerMs;
          if (first) {
            // A buffered device generates what it plays; one paced by the
            // clock (a WAV file) may not have generated it yet.
            if (generated) rig.Pump(stall);
            const std::int64_t target = audio::AdvanceCursor(rig.tl, samples, rig.tl.rendered + (generated ? 0 : stall));
            while (rig.tl.rendered < target) rig.Pump(rig.period);
            first = false;
          } else {
            rig.WaitSamples(samples);
          }
          rig.Tone(0);
          rig.Wait(d);
        }
        rig.Wait(3 * d);
      }
      rig.Finish();
      wavtest::MeasureOptions mo;
      mo.carrier = wavtest::Carrier::Square;
      const auto tones = wavtest::FindTones(rig.out, mo);
      const auto err = wavtest::CompareTones(tones, nominal);
      ASSERT_TRUE(err.countMatches) << tones.size() << " tones";
      EXPECT_LT(err.maxTone, 0.01) << "tone " << err.worstTone;
      EXPECT_LT(err.maxGap, 0.01) << "after tone " << err.worstGap;
    }
  }
}

}  // namespace

namespace {

// Generated ahead and rewritten where each edge lands, the samples are the
// very ones generated just in time: every edge on its exact sample, ramps
// narrowed beside short elements as before, both voices, a program late
// after its waits, a device far ahead or only a little.  Generating ahead
// without taking the rewrites (the edges then land behind all that was
// generated) changes them.
TEST(AudioTimeline, GeneratedAheadAndRewrittenIsGeneratedJustInTime) {
  struct Case {
    audio::Wave wave;
    int voice;
    int dotMs;
    int late;
    int ahead;
  };
  const Case cases[] = {
      {audio::Wave::Square, audio::kSpeakerVoice, 25, 0, 4800},
      {audio::Wave::Square, audio::kSpeakerVoice, 100, 300, 4560},
      {audio::Wave::Staircase, audio::kDacVoice, 48, 200, 2400},
      {audio::Wave::Square, audio::kSpeakerVoice, 3, 0, 4800},  // elements shorter than a ramp
      {audio::Wave::Flat, audio::kSpeakerVoice, 5, 100, 600},
  };
  const std::string text = "PARIS EH";
  for (const Case& c : cases) {
    SCOPED_TRACE("dot " + std::to_string(c.dotMs) + " ms, late " + std::to_string(c.late) + ", ahead " +
                 std::to_string(c.ahead));
    audio::TimelineParams p;
    p.waves[c.voice] = c.wave;
    Rig just(p);
    just.lateMax = c.late;
    KeyText(just, text, c.dotMs, 600, c.voice);
    just.Finish();

    AheadRig ahead(p);
    ahead.ahead = c.ahead;
    ahead.lateMax = c.late;
    KeyText(ahead, text, c.dotMs, 600, c.voice);
    while (static_cast<std::size_t>(ahead.tl.fixed) < just.out.size()) ahead.Advance(ahead.period);
    ASSERT_GE(ahead.out.size(), just.out.size());
    EXPECT_GT(ahead.rewrites, 0);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < just.out.size(); ++i)
      if (ahead.out[i] != just.out[i]) ++differ;
    EXPECT_EQ(differ, 0u);

    AheadRig unrewritten(p);
    unrewritten.tl.rewritable = false;  // fixed follows the generator
    unrewritten.ahead = c.ahead;
    KeyText(unrewritten, text, c.dotMs, 600, c.voice);
    while (static_cast<std::size_t>(unrewritten.tl.fixed) < just.out.size() + static_cast<std::size_t>(c.ahead))
      unrewritten.Advance(unrewritten.period);
    bool same = true;
    for (std::size_t i = 0; i < just.out.size() && same; ++i) same = unrewritten.out[i] == just.out[i];
    EXPECT_FALSE(same);
  }
}

}  // namespace
