// SPDX-License-Identifier: GPL-3.0-or-later
// The callsign run on the real binary in tmux: each call is hidden while it
// sounds, the next is faster after a call copied right and slower after a
// miss, Enter alone plays a call once more, and the result shows the score.
// The calls are read back from the program's own recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/morse_decode.h"
#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

const fs::path kCatalogue = fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT";

// The prompt for a call stands on a row below the row with the marker.
bool PromptAfter(const Screen& sc, const std::string& marker) {
  int markerRow = 0;
  for (int r = 1; r <= kRows; ++r)
    if (sc.Row(r).find(marker) != std::string::npos) markerRow = r;
  if (markerRow == 0) return false;
  for (int r = markerRow + 1; r <= kRows; ++r) {
    const std::string row = sc.Trimmed(r);
    const std::size_t at = row.find("Call: ");
    if (at != std::string::npos && row.find_first_not_of(' ', at + 5) == std::string::npos) return true;
    if (row.size() >= 5 && row.substr(row.size() - 5) == "Call:") return true;
  }
  return false;
}

// The recording's tones from the first not yet read, as one call at the
// dot of cpm, in capitals; its dots (where it has one) are that long to
// the millisecond, so the call was sent at that speed.
std::string NextCall(const fs::path& wav, std::size_t& read, int cpm) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last ramp written
  wavtest::WavFile w = wavtest::ReadWav(wav.string());
  if (!w.ok) return "(" + w.error + ")";
  const std::vector<wavtest::Tone> all = wavtest::FindTones(w.samples);
  std::vector<wavtest::Tone> tones(all.begin() + static_cast<long>(std::min(read, all.size())), all.end());
  read = all.size();
  const double dot = wavtest::DotMsForCpm(cpm) * 48.0;
  const double shortest = morsetest::ShortestTone(tones);
  if (shortest < 2 * dot) {
    EXPECT_NEAR(shortest, dot, 48.0) << "the dot at " << cpm << " cpm, in samples";
  }
  std::string call = morsetest::Decode(tones, wavtest::DotMsForCpm(cpm) * 48.0);
  for (char& c : call)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return call;
}

TEST(CallsignE2E, FasterAfterRightSlowerAfterWrongOneRepeatAndTheScore) {
  std::string tmpl = "/tmp/zeltran-e2e-calls-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(kCatalogue, work / "ZELTRAN.ZLT");
  std::string cfg = FastSettings("abcdefghijklmnopqrstuvwxyz1234567890/");
  cfg[1] = static_cast<char>(150);  // 150 cpm
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << cfg;
  const fs::path wav = work / "calls.wav";
  std::string calls[4], again;
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_AUDIO", "wav:" + wav.string()}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    std::size_t read = 0;
    auto awaitCall = [&](const std::string& marker) {
      return s.WaitFor([&](const Screen& sc) { return PromptAfter(sc, marker); }, 60s);
    };
    s.SendKeys({"M-b"});
    ASSERT_TRUE(awaitCall("Call 1 of 50   150 cpm")) << s.Last().Dump();
    calls[0] = NextCall(wav, read, 150);
    EXPECT_FALSE(s.Capture().Contains(calls[0])) << "the call is shown while it is to be copied";
    s.SendText(calls[0]);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(awaitCall("Call 2 of 50   155 cpm")) << s.Last().Dump();
    calls[1] = NextCall(wav, read, 155);
    s.SendText(calls[1]);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(awaitCall("Call 3 of 50   160 cpm")) << s.Last().Dump();
    calls[2] = NextCall(wav, read, 160);
    s.SendText("Q");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(awaitCall("Call 4 of 50   150 cpm")) << s.Last().Dump();
    calls[3] = NextCall(wav, read, 150);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(awaitCall("(once more)")) << s.Last().Dump();
    again = NextCall(wav, read, 150);
    EXPECT_EQ(again, calls[3]);
    s.SendText(again);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(awaitCall("Call 5 of 50   150 cpm")) << s.Last().Dump();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForText("calls right")) << s.Last().Dump();
    auto length = [](const std::string& c) { return static_cast<int>(c.size() - std::count(c.begin(), c.end(), '/')); };
    const int score = length(calls[0]) * 150 / 10 + length(calls[1]) * 155 / 10 + length(calls[3]) * 150 / 10 / 2;
    const Screen result = s.Last();
    EXPECT_TRUE(result.Contains("Score " + std::to_string(score) + "   3 of 4 calls right   top speed 155 cpm"))
        << result.Dump();
    for (const std::string& c : calls) EXPECT_TRUE(result.Contains(c.substr(0, 10))) << c << "\n" << result.Dump();
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F10"});
    EXPECT_EQ(s.WaitExit(), 0);
  }
  const std::string history = ReadBytes(work / "PROGRESS.CSV");
  EXPECT_NE(history.find(",clean,calls,4,3,"), std::string::npos) << history;
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
