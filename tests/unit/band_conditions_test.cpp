// SPDX-License-Identifier: GPL-3.0-or-later
// The band model on its own: the sound does not depend on how the samples
// are asked for (a render's blocks, a sound server's periods), the tone can
// move under it, and conditions are named as the progress file keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/band_conditions.h"

namespace {

audio::BandConditions Everything() {
  audio::BandConditions c;
  c.noise = true;
  c.snrDb = 3;
  c.qsbHz = 0.7;
  c.flutter = true;
  c.qrnLevel = 9;
  c.qrmStations = 5;
  c.bandwidthHz = 400;
  return c;
}

// A keyed sine as the timeline would give it.
std::vector<float> Signal(int count) {
  std::vector<float> s(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    s[static_cast<std::size_t>(i)] =
        ((i / 4800) % 2 == 0) ? static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 700 * i / 48000.0)) : 0.0f;
  return s;
}

std::vector<float> InPieces(const audio::BandConditions& c, int total, const std::vector<int>& pieces) {
  audio::BandState b;
  audio::StartBand(b, c, {48000, 700, 0.5, audio::Wave::Sine}, 77);
  std::vector<float> s = Signal(total);
  std::size_t at = 0, k = 0;
  while (at < s.size()) {
    const int n = std::min<int>(pieces[k++ % pieces.size()], static_cast<int>(s.size() - at));
    audio::ApplyBand(b, s.data() + at, n);
    at += static_cast<std::size_t>(n);
  }
  return s;
}

TEST(BandModel, TheSameSoundWhateverTheBlocks) {
  const int total = 48000 * 6;
  const std::vector<float> whole = InPieces(Everything(), total, {total});
  for (const std::vector<int>& pieces : std::vector<std::vector<int>>{{1}, {240, 17, 4096}, {8192}, {48000, 3}}) {
    const std::vector<float> got = InPieces(Everything(), total, pieces);
    EXPECT_EQ(got, whole) << "pieces of " << pieces[0];
  }
  float peak = 0;
  for (float v : whole) peak = std::max(peak, std::abs(v));
  EXPECT_LT(peak, 1.0f);
  EXPECT_GT(peak, 0.1f);
}

TEST(BandModel, TheNoiseFollowsTheToneWhenItMoves) {
  // Noise only, a narrow filter: its power sits around the tone of the
  // moment, measured by correlating with that tone.
  audio::BandConditions c;
  c.noise = true;
  c.snrDb = 0;
  c.bandwidthHz = 200;
  audio::BandState b;
  audio::StartBand(b, c, {48000, 600, 0.5, audio::Wave::Sine}, 5);
  std::vector<float> quiet(48000 * 4, 0.0f);
  audio::ApplyBand(b, quiet.data(), 48000 * 2);
  audio::SetBandTone(b, 1200);
  audio::ApplyBand(b, quiet.data() + 48000 * 2, 48000 * 2);
  auto near = [&](std::size_t from, double hz) {
    // Power in a 100 Hz band by one long correlation per 50 ms block.
    double sum = 0;
    for (std::size_t blk = from; blk + 2400 <= from + 48000 * 2; blk += 2400) {
      std::complex<double> acc = 0;
      for (std::size_t i = blk; i < blk + 2400; ++i)
        acc += static_cast<double>(quiet[i]) * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / 48000);
      sum += std::norm(acc);
    }
    return sum;
  };
  EXPECT_GT(near(0, 600), 30 * near(0, 1200));
  EXPECT_GT(near(48000 * 2, 1200), 30 * near(48000 * 2, 600));
}

struct NameCase {
  const char* name;
  audio::BandConditions conditions;
  const char* word;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class BandNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(BandNames, AsTheProgressFileKeepsThem) {
  EXPECT_EQ(audio::BandConditionsName(GetParam().conditions), GetParam().word);
}

audio::BandConditions Changed(int preset, double snr) {
  audio::BandConditions c = audio::BandPresetAt(preset).conditions;
  c.snrDb = snr;
  return c;
}

audio::BandConditions WidthOnly() {
  audio::BandConditions c;
  c.bandwidthHz = 250;  // a filter alone hears nothing more: still clean
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, BandNames,
    ::testing::Values(NameCase{"off", audio::BandConditions{}, "clean"}, NameCase{"filter_only", WidthOnly(), "clean"},
                      NameCase{"quiet", audio::BandPresetAt(audio::FindBandPreset("quiet")).conditions, "quiet"},
                      NameCase{"weakdx", audio::BandPresetAt(audio::FindBandPreset("weakdx")).conditions, "weakdx"},
                      NameCase{"contest", audio::BandPresetAt(audio::FindBandPreset("contest")).conditions, "contest"},
                      NameCase{"quiet_changed", Changed(audio::FindBandPreset("quiet"), 19), "custom"},
                      NameCase{"everything", Everything(), "custom"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A live output generated ahead and rewritten: what it hears of the band
// does not depend on how often samples were generated again.
TEST(BandStream, SamplesGeneratedAgainHearTheSameBand) {
  const int total = 48000 * 3;
  const std::vector<float> signal = Signal(total);
  std::vector<float> edited = signal;  // an edge placed late: the signal changes from here on
  for (int i = 70000; i < total; ++i) edited[static_cast<std::size_t>(i)] = 0;

  audio::BandStream straight;
  audio::StartBandStream(straight, Everything(), {48000, 700, 0.5, audio::Wave::Sine}, 3, 1000);
  std::vector<float> want = edited;
  audio::ApplyBandAt(straight, 0, want.data(), total);

  audio::BandStream ahead;
  audio::StartBandStream(ahead, Everything(), {48000, 700, 0.5, audio::Wave::Sine}, 3, 1000);
  std::vector<float> got = signal;
  // Generated 9600 samples ahead, then from 70000 on again with the edge.
  audio::ApplyBandAt(ahead, 0, got.data(), 79600);
  std::copy(edited.begin() + 70000, edited.end(), got.begin() + 70000);
  audio::ApplyBandAt(ahead, 70000, got.data() + 70000, total - 70000);
  EXPECT_EQ(got, want);
}

// Outside its span the band leaves every sample as it was, and it comes
// and goes without a step.
TEST(BandStream, UntouchedOutsideItsSpanAndFadedInAndOut) {
  const int total = 48000 * 2;
  const std::vector<float> signal(static_cast<std::size_t>(total), 0.0f);
  audio::BandConditions c;
  c.noise = true;
  c.snrDb = -10;  // loud noise: a step would show
  audio::BandStream s;
  audio::StartBandStream(s, c, {48000, 700, 0.5, audio::Wave::Sine}, 8, 10000);
  audio::StopBandStream(s, 60000);
  std::vector<float> out = signal;
  for (int at = 0; at < total; at += 480) audio::ApplyBandAt(s, at, out.data() + at, 480);
  const std::int64_t end = audio::BandStreamEnd(s);
  EXPECT_EQ(end, 60000 + 48000 * audio::kBandRampMs / 1000);
  for (std::int64_t i = 0; i < total; ++i)
    if (i < 10000 || i >= end) {
      ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0f) << i;
    }
  // The first and last millisecond of the ramps are faint beside the noise's middle.
  auto rms = [&](std::int64_t a, std::int64_t b) {
    double sum = 0;
    for (std::int64_t i = a; i < b; ++i) sum += out[static_cast<std::size_t>(i)] * out[static_cast<std::size_t>(i)];
    return std::sqrt(sum / static_cast<double>(b - a));
  };
  const double middle = rms(30000, 40000);
  EXPECT_GT(middle, 0.05);
  EXPECT_LT(rms(10000, 10048), middle / 20);
  EXPECT_LT(rms(end - 48, end), middle / 20);
}

}  // namespace

namespace {

// An output stops when all is quiet; under band conditions it must not stop
// before the band has faded out, and the band is in every sample it makes.
TEST(BandOnTheTimeline, NotQuietUntilTheBandHasFadedOut) {
  audio::Timeline tl;
  audio::ResetTimeline(tl, audio::TimelineParams{});
  audio::BandConditions c;
  c.noise = true;
  audio::BandStream band;
  audio::StartBandStream(band, c, {48000, 600, 0.5, audio::Wave::Square}, 2, 4800);
  tl.after = {&audio::ApplyBandHook, &band};
  tl.soundingUntil = INT64_MAX;
  std::vector<float> out(9600);
  audio::RenderSamples(tl, out.data(), 9600);
  EXPECT_FALSE(audio::IsQuiet(tl, nullptr));
  EXPECT_EQ(out[4799], 0.0f);
  EXPECT_NE(out[9000], 0.0f);
  audio::StopBandStream(band, 12000);
  tl.soundingUntil = audio::BandStreamEnd(band);
  audio::RenderSamples(tl, out.data(), 2400 + 48000 * audio::kBandRampMs / 1000 - 1);
  EXPECT_FALSE(audio::IsQuiet(tl, nullptr)) << "one sample of the fade is still to come";
  audio::RenderSamples(tl, out.data(), 1);
  std::int64_t since = 0;
  EXPECT_TRUE(audio::IsQuiet(tl, &since));
  EXPECT_EQ(since, audio::BandStreamEnd(band));
}

}  // namespace

namespace {

// A static crash 30 dB over the signal: the AGC holds the output under its
// ceiling from the first sample, never clipped flat, and the signal is back
// at its level within a second after the crash, not deafened.
TEST(BandAgc, ACrashDoesNotDeafen) {
  audio::BandConditions c;
  c.qrnLevel = 1;
  audio::BandState b;
  audio::StartBand(b, c, {48000, 600, 0.5, audio::Wave::Sine}, 1);
  double agc = 0;
  auto level = [&](int from, const std::vector<float>& y) {
    double sum = 0;
    for (int i = from; i < from + 4800; ++i) sum += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
    return std::sqrt(sum / 4800);
  };
  std::vector<float> out(48000 * 3);
  float peak = 0;
  int nearFull = 0;
  for (int n = 0; n < 48000 * 3; ++n) {
    const float x = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 600 * n / 48000.0));
    // The crash: 100 ms of a strong rough carrier near the tone, from 1 s on.
    const double crash = n >= 48000 && n < 52800 ? 8.0 * std::sin(2 * std::numbers::pi * 640 * n / 48000.0) : 0.0;
    out[static_cast<std::size_t>(n)] = audio::Heard(b, x, 1.0, crash, agc);
    peak = std::max(peak, std::abs(out[static_cast<std::size_t>(n)]));
    nearFull += std::abs(out[static_cast<std::size_t>(n)]) > 0.999f;
  }
  EXPECT_LE(peak, 0.8f);
  EXPECT_EQ(nearFull, 0);
  const double before = level(48000 - 9600, out);
  EXPECT_NEAR(before, audio::kBandSignalLevel / std::sqrt(2.0), 0.01);
  // During the crash the signal is pushed down; a second later it is back.
  EXPECT_LT(level(50000, out), 0.9);
  EXPECT_NEAR(20 * std::log10(level(52800 + 48000, out) / before), 0.0, 1.0);
}

}  // namespace

namespace {

// The other stations: offsets within 300 Hz, strengths and speeds of their
// own, and traffic a listener would hear on the band, each with its call.
TEST(BandStations, PlausibleTrafficAtOffsetsOfTheirOwn) {
  std::set<std::string> calls;
  std::set<double> offsets;
  for (int i = 0; i < 300; ++i) {
    const audio::QrmStation s = audio::DrawQrmStation(42, i);
    EXPECT_LE(std::abs(s.offsetHz), 300.0) << i;
    EXPECT_GE(20 * std::log10(s.amplitude), -9.01) << i;
    EXPECT_LE(20 * std::log10(s.amplitude), 3.01) << i;
    EXPECT_GE(s.cpm, 90);
    EXPECT_LE(s.cpm, 220);
    EXPECT_GE(s.repeats, 1);
    // A call: letters, one figure, one to three letters.
    const std::size_t figure = s.call.find_first_of("0123456789");
    ASSERT_NE(figure, std::string::npos) << s.call;
    EXPECT_GE(figure, 1u) << s.call;
    EXPECT_GE(s.call.size() - figure - 1, 1u) << s.call;
    EXPECT_LE(s.call.size() - figure - 1, 3u) << s.call;
    EXPECT_TRUE(s.message == "QRL?" || s.message.find(s.call) != std::string::npos) << s.message;
    calls.insert(s.call);
    offsets.insert(s.offsetHz);
    EXPECT_EQ(audio::DrawQrmStation(42, i).message, s.message);  // the same seed, the same station
  }
  EXPECT_GT(calls.size(), 250u);
  EXPECT_GT(offsets.size(), 200u);
}

// A station keys as the program does: a dot of 6250/cpm ms, three dots
// between characters, seven between words.
TEST(BandStations, KeyedWithTheProgramsGaps) {
  const int d = 48000 * 6250 / 125 / 1000;  // 125 cpm: 50 ms
  const std::vector<audio::QrmTone> t = audio::KeyStationText("EA E", 125, 1000, 48000);
  ASSERT_EQ(t.size(), 4u);
  const std::int64_t want[4][2] = {{0, d}, {4 * d, 5 * d}, {6 * d, 9 * d}, {16 * d, 17 * d}};
  for (std::size_t k = 0; k < t.size(); ++k) {
    EXPECT_EQ(t[k].on - 1000, want[k][0]) << k;
    EXPECT_EQ(t[k].off - 1000, want[k][1]) << k;
  }
}

}  // namespace
