// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions on the live output (wav:PATH, paced in real time): the
// noise sounds between the elements and stops after the run, faded; the
// speaker's signal keeps its square wave under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <string>

#include "core/sound_report_texts.h"
#include "platform/audio/band_conditions.h"
#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"
#include "tests/common/wav.h"

namespace {

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zeltran-" + std::to_string(getpid()) + "-" + name;
}

double Rms(const std::vector<std::int16_t>& s, std::size_t a, std::size_t b) {
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(b - a)) / 32767;
}

// The amplitude of the component at hz over [a, b).
double Component(const std::vector<std::int16_t>& s, std::size_t a, std::size_t b, double hz) {
  std::complex<double> acc = 0;
  for (std::size_t i = a; i < b; ++i)
    acc += static_cast<double>(s[i]) * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / 48000);
  return 2 * std::abs(acc) / static_cast<double>(b - a) / 32767;
}

class SoundBand : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::SoundShutdown();
    unsetenv("ZELTRAN_AUDIO");
    if (!path_.empty()) unlink(path_.c_str());
  }
  std::string path_;
};

TEST_F(SoundBand, NoiseBetweenTheElementsUntilTheRunEndsAndASquareSignal) {
  path_ = TempPath("band.wav");
  setenv("ZELTRAN_AUDIO", ("wav:" + path_).c_str(), 1);
  plat::SoundInit(plat::ReadHostConfig());
  ASSERT_EQ(SoundLine(plat::SoundStatus()), "");
  audio::BandConditions c;
  c.noise = true;
  c.snrDb = 30;
  plat::Delay(200);
  plat::BandOn(c, 600, audio::Wave::Square, 1);
  plat::Delay(300);
  plat::SpeakerOn(600);
  plat::Delay(300);
  plat::SpeakerOff();
  plat::Delay(400);
  plat::BandOff();
  plat::Delay(400);
  plat::SoundShutdown();

  const wavtest::WavFile w = wavtest::ReadWav(path_);
  ASSERT_TRUE(w.ok);
  const std::vector<std::int16_t>& s = w.samples;
  // The tone: the only span of 5 ms blocks well above the noise.
  std::size_t on = 0, off = 0;
  int spans = 0;
  bool loud = false;
  for (std::size_t k = 0; k + 240 <= s.size(); k += 240) {
    const bool now = Rms(s, k, k + 240) > 0.1;
    if (now && !loud) on = k, ++spans;
    if (!now && loud) off = k;
    loud = now;
  }
  ASSERT_EQ(spans, 1);
  EXPECT_NEAR(static_cast<double>(off - on), 300 * 48, 480);
  ASSERT_GT(on, 48000u / 4);
  // Silent before the band came on; the noise before and after the tone,
  // at its level (30 dB under the carrier's power); silent again at the end.
  std::size_t first = 0;
  while (first < s.size() && s[first] == 0) ++first;
  EXPECT_GT(first, 48000u / 10);
  EXPECT_LT(first, on);
  const double carrier = audio::kBandSignalLevel * 4 / std::numbers::pi;
  const double noise = carrier / std::sqrt(2.0) * std::pow(10.0, -30 / 20.0);
  EXPECT_NEAR(Rms(s, on - 48000 / 5, on - 48000 / 50), noise, noise * 0.25);
  EXPECT_NEAR(Rms(s, off + 48000 / 50, off + 48000 / 5), noise, noise * 0.25);
  std::size_t last = s.size();
  while (last > 0 && s[last - 1] == 0) --last;
  EXPECT_GT(last, off + 48000 / 3);
  EXPECT_LT(last, s.size() - 48000 / 10);
  // The signal is the speaker's square wave: its third harmonic a third of
  // the fundamental (a sine would have none).
  const std::size_t a = on + 48000 / 50, b = off - 48000 / 50;
  EXPECT_NEAR(Component(s, a, b, 600), carrier, carrier * 0.1);
  EXPECT_NEAR(Component(s, a, b, 1800) / Component(s, a, b, 600), 1.0 / 3, 0.05);
}

}  // namespace
