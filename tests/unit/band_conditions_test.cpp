// The band model on its own: the sound does not depend on how the samples
// are asked for (a render's blocks, a sound server's periods), the tone can
// move under it, and conditions are named as the progress file keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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
