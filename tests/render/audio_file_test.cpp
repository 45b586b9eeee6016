// SPDX-License-Identifier: GPL-3.0-or-later
// The audio files' own rules, on real files in a scratch folder: how a WAV
// file is laid out for its length.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/audio_file.h"
#include "tests/common/wav.h"
#include "tests/render/render_measure.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class AudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-audio-file-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// ---- WAV past 4 GiB --------------------------------------------------------------

struct LayoutCase {
  const char* name;
  std::int64_t frames;
  WavLayout layout;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class WavLayoutByLength : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(WavLayoutByLength, RiffWhileItsSizesFitAndRf64Past) {
  EXPECT_EQ(WavLayoutFor(GetParam().frames, 2), GetParam().layout);
}

// 16-bit mono: a RIFF header counts at most 0xFFFFFFFF bytes after its
// first 8, so the data ends a little short of 2^31 frames.
constexpr std::int64_t kLastRiffFrames = (0xFFFFFFFFLL - 4096) / 2;

INSTANTIATE_TEST_SUITE_P(
    Cases, WavLayoutByLength,
    ::testing::Values(LayoutCase{"NotKnown", -1, WavLayout::kRf64UnlessSmall},
                      LayoutCase{"Empty", 0, WavLayout::kRiff},
                      LayoutCase{"TwelveHoursAt48kHz", 48000LL * 3600 * 12, WavLayout::kRiff},
                      LayoutCase{"LongestThatFits", kLastRiffFrames, WavLayout::kRiff},
                      LayoutCase{"OneFrameMore", kLastRiffFrames + 1, WavLayout::kRf64},
                      LayoutCase{"Exactly4GiB", (1LL << 32) / 2, WavLayout::kRf64},
                      LayoutCase{"The4Point46GBRender", 2230000000LL, WavLayout::kRf64},
                      LayoutCase{"ThreeDaysAt192kHz", 192000LL * 86400 * 3, WavLayout::kRf64}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AudioFileTest, EachLayoutWritesAFileThatReadsBackTheSamples) {
  // The same samples written for each announced length: a known small
  // length gives the plain 44-byte header; an unknown one RF64 that
  // libsndfile turns into plain RIFF at the end, since it stayed small; a
  // length past 4 GiB gives RF64 from the start (checked here on a file
  // that then stays short, as its header's sizes are its own).
  std::vector<float> samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 200) / 400.0f;
  struct Case {
    const char* name;
    std::int64_t expected;
    const char* magic;
    bool plainHeader;
  };
  const Case cases[] = {{"known.wav", 5000, "RIFF", true},
                        {"unknown.wav", -1, "RIFF", false},
                        {"huge.wav", 3000000000LL, "RF64", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / c.name;
    AudioFileWriter w;
    std::string why;
    ASSERT_TRUE(w.Open(path.string(), AudioFormatForPath(c.name), 48000, c.expected, why)) << why;
    ASSERT_TRUE(w.Write(samples.data(), static_cast<int>(samples.size())));
    ASSERT_TRUE(w.Commit(why)) << why;
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 4), c.magic);
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    if (std::string(c.magic) == "RIFF") {
      // The tests' own reader: one RIFF chunk that covers the file, and a
      // data chunk of exactly the samples.
      const wavtest::WavFile f = wavtest::ReadWav(path.string());
      ASSERT_TRUE(f.ok) << f.error;
      EXPECT_EQ(f.riffSize, bytes.size() - 8);
      EXPECT_EQ(f.dataSize, 2 * samples.size());
      EXPECT_EQ(f.dataOffset + f.dataSize, bytes.size());
      EXPECT_EQ(f.dataOffset == 44, c.plainHeader) << f.dataOffset;
    } else {
      EXPECT_EQ(bytes.substr(12, 4), "ds64");
    }
    const rendertest::Decoded d = rendertest::Decode(path.string());
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(d.samples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
      ASSERT_NEAR(d.samples[i], samples[i], 1.0 / 32768 + 1e-6) << i;
  }
}

}  // namespace
