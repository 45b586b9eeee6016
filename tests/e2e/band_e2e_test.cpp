// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions on the real binary: chosen on their page (Alt-O, B),
// heard around a run's groups in what the sound card plays (the session
// recorded with wav:), and filed with the run's check in PROGRESS.CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

const fs::path kCatalogue = fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT";

TEST(BandE2E, ChosenOnTheirPageHeardAroundTheRunAndFiledWithTheCheck) {
  std::string tmpl = "/tmp/zeltran-e2e-band-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(kCatalogue, work / "ZELTRAN.ZLT");
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << FastSettings("ab");
  std::ofstream(work / "ZELTRAN.OPT") << "run groups 1\n";
  const fs::path wav = work / "session.wav";
  {
    SessionOptions o;
    o.env = {{"TEMP", work.string() + "/"}, {"ZELTRAN_AUDIO", "wav:" + wav.string()}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"M-o"});
    ASSERT_TRUE(s.WaitForText("B   Band conditions:")) << s.Last().Dump();
    s.SendText("b");
    ASSERT_TRUE(s.WaitForText("Conditions as on the air")) << s.Last().Dump();
    s.SendText("6");
    ASSERT_TRUE(s.WaitForText("Now: weak DX: 0 dB and deep QSB.")) << s.Last().Dump();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Learning options")) << s.Last().Dump();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F6"});
    ASSERT_TRUE(s.WaitForText("Your copy, line by line")) << s.Last().Dump();
    s.SendText("ababa");
    s.SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(s.WaitForText("Check of the copy")) << s.Last().Dump();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F10"});
    EXPECT_EQ(s.WaitExit(), 0);
  }
  std::string options = ReadBytes(work / "ZELTRAN.OPT");
  EXPECT_NE(options.find("band snr 0\n"), std::string::npos) << options;
  EXPECT_NE(options.find("band qsb 0.3\n"), std::string::npos) << options;
  std::string history = ReadBytes(work / "PROGRESS.CSV");
  EXPECT_NE(history.find(",weakdx,groups\n"), std::string::npos) << history;

  // The recording (which holds what sounded, not the quiet spells around
  // it): sound without a break from the run's start to its end, the noise
  // between the elements and groups, then silence: the noise stopped with
  // the run, while the check and the prompt went on for seconds.
  const wavtest::WavFile w = wavtest::ReadWav(wav.string());
  ASSERT_TRUE(w.ok) << w.error;
  const std::vector<std::int16_t>& x = w.samples;
  std::size_t first = 0, last = x.size();
  while (first < x.size() && x[first] == 0) ++first;
  while (last > first && x[last - 1] == 0) --last;
  ASSERT_LT(first, last);
  EXPECT_GE(x.size() - last, 480u) << first << " " << last << " " << x.size();
  // The preamble and one group at 250 cpm, with the fades: about 3 s.
  EXPECT_GT(last - first, 48000u * 2);
  EXPECT_LT(last - first, 48000u * 5);
  std::size_t still = 0, longest = 0;
  for (std::size_t i = first; i < last; ++i) {
    still = std::abs(x[i]) < 3 ? still + 1 : 0;
    longest = std::max(longest, still);
  }
  EXPECT_LT(longest, 48u) << "a millisecond or more of silence inside the run";
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
