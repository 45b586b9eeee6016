// SPDX-License-Identifier: GPL-3.0-or-later
// What a learner sets on the learning options screen of the real binary
// and hears: speeds in words per minute with the standard timing, and the
// clean sine on device 1, measured in the WAV the session recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;
using namespace std::chrono_literals;

namespace {

// Where each tone starts, in samples: a stretch above a quarter of the peak,
// quiet stretches under 5 ms (a carrier's zero crossings) not splitting it.
std::vector<std::int64_t> ToneStarts(const std::vector<std::int16_t>& s) {
  int peak = 1;
  for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  std::vector<std::int64_t> starts;
  std::int64_t last = -1000000;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(s.size()); ++n) {
    if (std::abs(static_cast<int>(s[static_cast<std::size_t>(n)])) * 4 <= peak) continue;
    if (n - last > 240) starts.push_back(n);
    last = n;
  }
  return starts;
}

// The level of hz over [from, to) relative to full scale.
double LevelAt(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to, double hz) {
  const double w = 2 * M_PI * hz / 48000;
  double c = 0, q = 0;
  for (std::int64_t n = from; n < to; ++n) {
    c += s[static_cast<std::size_t>(n)] * std::cos(w * static_cast<double>(n));
    q += s[static_cast<std::size_t>(n)] * std::sin(w * static_cast<double>(n));
  }
  return 2 * std::hypot(c, q) / static_cast<double>(to - from) / 32767.0;
}

// Alt-O: T for the standard timing, W for 25 wpm and an effective 15, S
// for the sine; then F7 sends PARIS three times.  Each word lasts 4 s
// (60 / 15) within 1 %, the screen said what it set, ZELTRAN.OPT keeps it,
// and the tone is a clean sine: its third harmonic far below the square
// wave's -9.5 dB.
TEST(LearnerSoundE2E, SpeedsInWpmWithStandardTimingAndTheSineAreWhatIsHeard) {
  std::string tmpl = "/tmp/zeltran-e2e-hear-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
  fs::path wav = work / "paris.wav";
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_AUDIO", "wav:" + wav.string()}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText(" cpm")) << s.Last().Dump();
    s.SendKeys({"M-o"});
    ASSERT_TRUE(s.WaitForText("Learning options")) << s.Last().Dump();
    s.SendText("t");
    ASSERT_TRUE(s.WaitForText("standard: 3 dots")) << s.Last().Dump();
    s.SendText("w");
    ASSERT_TRUE(s.WaitForText("Character speed in wpm")) << s.Last().Dump();
    s.SendText("25");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Effective speed in wpm")) << s.Last().Dump();
    s.SendText("15");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("Set 130 cpm (25.0 wpm), spacing 0, standard timing: effective 15.0 wpm."))
        << s.Last().Dump();
    s.SendText("s");
    ASSERT_TRUE(s.WaitForText("a clean sine")) << s.Last().Dump();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Speed   130 cpm")) << s.Last().Dump();  // the status panel
    s.SendKeys({"F7"});
    ASSERT_TRUE(s.WaitForText(">>")) << s.Last().Dump();
    s.SendText("PARIS PARIS PARIS");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitFor([](const Screen& sc) { return sc.Trimmed(3) == "  PARIS PARIS PARIS"; }, 60s))
        << s.Last().Dump();
    s.SendKeys({"F10"});
    ASSERT_EQ(s.WaitExit(60s), 0) << s.Last().Dump();
  }
  const std::string options = ReadBytes(work / "ZELTRAN.OPT");
  EXPECT_NE(options.find("timing standard\n"), std::string::npos) << options;
  EXPECT_NE(options.find("effective 15\n"), std::string::npos) << options;
  EXPECT_NE(options.find("speaker sine\n"), std::string::npos) << options;

  wavtest::WavFile w = wavtest::ReadWav(wav.string());
  ASSERT_TRUE(w.ok) << w.error;
  const std::vector<std::int64_t> starts = ToneStarts(w.samples);
  ASSERT_EQ(starts.size(), 3u * 14u);  // PARIS: 14 elements
  const double word = 48000.0 * 60 / 15;
  for (int k = 0; k < 2; ++k)
    EXPECT_NEAR(static_cast<double>(starts[14 * (k + 1)] - starts[14 * k]), word, 0.01 * word) << "word " << k;
  // The second element of P, a dash of 144 ms: 100 ms of its middle.
  const std::int64_t from = starts[1] + 20 * 48, to = from + 100 * 48;
  const double fundamental = LevelAt(w.samples, from, to, 600);
  EXPECT_GT(fundamental, 0.3);
  EXPECT_LT(20 * std::log10(LevelAt(w.samples, from, to, 1800) / fundamental), -40.0);
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
