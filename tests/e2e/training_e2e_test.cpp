// SPDX-License-Identifier: GPL-3.0-or-later
// Random-group runs on the real binary: the echo hidden while the groups
// sound and shown when the run ends, the run log on disk, keeping the run
// and playing it back, and runs started and stopped with the mouse.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

const fs::path kCatalogue = fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT";

// Reads recorded Morse back into text for the characters these tests use,
// from the tones' lengths and the gaps between them, at a dot of dotMs.
std::string DecodeMorse(const std::vector<std::int16_t>& samples, int dotMs) {
  static const std::pair<const char*, char> kCodes[] = {
      {".", 'e'}, {"-", 't'}, {"..", 'i'}, {".-", 'a'}, {"-.", 'n'}, {"--", 'm'},
      {"...", 's'}, {"...-", 'v'}, {"-...-", '='}};
  std::vector<wavtest::Tone> tones = wavtest::FindTones(samples);
  const double dot = dotMs * 48.0;
  std::string text, code;
  auto flush = [&] {
    if (code.empty()) return;
    char c = '?';
    for (auto [k, v] : kCodes)
      if (code == k) c = v;
    text.push_back(c);
    code.clear();
  };
  for (std::size_t i = 0; i < tones.size(); ++i) {
    if (i > 0) {
      double gap = tones[i].on - tones[i - 1].off;
      if (gap > 2.5 * dot) flush();
      if (gap > 6.5 * dot) text.push_back(' ');
    }
    code.push_back(tones[i].Length() < 2 * dot ? '.' : '-');
  }
  flush();
  return text;
}

// The command-pane row of the last prompt ":" waiting for a command, or 0.
int PromptRow(const Screen& s) {
  for (int r = 24; r >= 15; --r)
    if (s.Text(r, 1, 44) == "  :" + std::string(41, ' ')) return r;
  return 0;
}

class TrainingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/zeltran-e2e-run-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    work_ = tmpl;
    fs::copy_file(kCatalogue, work_ / "ZELTRAN.ZLT");
    fs::create_directory(work_ / "GROUPS");
    std::ofstream(work_ / "ZELTRAN.CFG", std::ios::binary) << FastSettings("etianms");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  std::unique_ptr<TmuxSession> Start(EnvList extra = {}) {
    SessionOptions o;
    o.env = {{"TEMP", work_.string() + "/"}};
    o.env.insert(o.env.end(), extra.begin(), extra.end());
    auto s = std::make_unique<TmuxSession>(work_, o);
    EXPECT_TRUE(s->Started()) << s->Error();
    // Past the logo to the prompt.
    EXPECT_TRUE(s->WaitForText("\xe2\x96\x91"));
    s->SendText("x");
    EXPECT_TRUE(s->WaitFor([](const Screen& sc) { return PromptRow(sc) > 0; })) << s->Last().Dump();
    return s;
  }

  // The group text on the send pane's row 5 (after "VVV = " on row 4).
  static std::string GroupRow(const Screen& s) { return s.Trimmed(5).substr(std::min<std::size_t>(2, s.Trimmed(5).size())); }

  fs::path work_;
};

TEST_F(TrainingE2E, GroupsAreHiddenWhileTheySoundAndShownAfterwards) {
  auto s = Start();
  s->SendKeys({"F6"});
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return GroupRow(sc).size() >= 13; })) << s->Last().Dump();
  // The characters are there, drawn black on black.
  ColourScreen during = s->CaptureColours();
  std::string row = GroupRow(during.text);
  ASSERT_GE(row.size(), 13u);
  for (int col = 3; col < 3 + 13; ++col) {
    if (during.text.At(col, 5) == U' ') continue;
    EXPECT_EQ(during.At(col, 5).fg, kPc256[0]) << "column " << col << " visible during the run";
  }
  EXPECT_EQ(during.text.Trimmed(4), "  VVV =");
  EXPECT_EQ(during.At(3, 4).fg, kPc256[0]);

  int before = PromptRow(during.text);
  s->SendText("q");  // stops after the current character and a space
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return PromptRow(sc) > before || (before == 24 && sc.Trimmed(23).find(':') != std::string::npos); }))
      << s->Last().Dump();
  ColourScreen after = s->CaptureColours();
  EXPECT_EQ(after.At(3, 5).fg, kPc256[15]);
  EXPECT_EQ(after.At(3, 4).fg, kPc256[15]);

  // The run log holds exactly what the pane shows: groups each followed by
  // a space, the last one possibly short.
  std::string log = ReadBytes(work_ / "zeltran.$$$");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), ' ');
  std::string shown = GroupRow(after.text);
  EXPECT_EQ(shown, log.substr(0, log.size() - 1));
  for (std::size_t i = 5; i + 1 < log.size(); i += 6) EXPECT_EQ(log[i], ' ') << log;

  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST_F(TrainingE2E, AKeptRunPlaysBackAsTheSameMorse) {
  fs::path wav = work_ / "session.wav";
  auto s = Start({{"ZELTRAN_AUDIO", "wav:" + wav.string()}});
  s->SendKeys({"F6"});
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return GroupRow(sc).size() >= 9; })) << s->Last().Dump();
  int promptBefore = PromptRow(s->Capture());
  s->SendText("q");
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return PromptRow(sc) != promptBefore; })) << s->Last().Dump();
  std::string log = ReadBytes(work_ / "zeltran.$$$");
  s->SendKeys({"M-s"});
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return sc.Contains("name"); })) << s->Last().Dump();
  s->SendText("kept");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("OK.")) << s->Last().Dump();
  EXPECT_EQ(ReadBytes(work_ / "GROUPS" / "kept"), log);

  s->SendKeys({"M-F7"});
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) {
    int prompts = 0;
    for (int r = 15; r <= 24; ++r) prompts += sc.Trimmed(r).rfind("  ", 0) == 0 && sc.Trimmed(r).find(':') != std::string::npos;
    return prompts >= 1 && sc.Contains("kept");
  }));
  s->SendKeys({"Enter"});  // the empty answer takes the name kept last
  // Wait for the playback to end: the second prompt after "OK.".
  std::string before = s->Capture().Dump();
  ASSERT_TRUE(s->WaitFor(
      [&](const Screen& sc) {
        std::string d = sc.Dump();
        return d != before && sc.Trimmed(24).find(':') != std::string::npos;
      },
      60s))
      << s->Last().Dump();
  s->SendKeys({"F10"});
  ASSERT_EQ(s->WaitExit(), 0);

  // The recording holds the run (preamble and groups) and then the playback
  // (preamble and the same groups): decoded, both say the same.
  wavtest::WavFile w = wavtest::ReadWav(wav.string());
  ASSERT_TRUE(w.ok) << w.error;
  std::string text = DecodeMorse(w.samples, 25);
  std::size_t first = text.find("vvv =");
  ASSERT_NE(first, std::string::npos) << text;
  std::size_t second = text.find("vvv =", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  auto squash = [](std::string t) {
    std::string o;
    for (char c : t)
      if (c != ' ') o.push_back(c);
    return o;
  };
  EXPECT_EQ(squash(text.substr(first + 5, second - first - 5)), squash(log)) << text;
  EXPECT_EQ(squash(text.substr(second + 5)), squash(log)) << text;
}

TEST_F(TrainingE2E, ARightClickStartsARunAndAClickOnTheTopLeftEndsTheProgram) {
  auto s = Start();
  s->Click(40, 8, 2);
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return GroupRow(sc).size() >= 3; })) << s->Last().Dump();
  // Held past the end of the group in progress (a group and its space take
  // under two seconds here), the click stops the run; the run then waits
  // for the release, and the click's F10 ends the program.
  s->SendMouse(0, 1, 1, true);
  std::this_thread::sleep_for(3s);
  s->SendMouse(0, 1, 1, false);
  ASSERT_EQ(s->WaitExit(30s), 0) << s->Last().Dump();
  EXPECT_TRUE(fs::exists(work_ / "zeltran.$$$"));
}

// Two copies of the program with the same TEMP, both running random groups:
// the run log holds the first run whole, and the second copy says that it
// ran without it.
// The group characters the send pane shows, on as many rows as they take.
std::string ShownGroups(const Screen& sc) {
  std::string shown;
  for (int r = 5; r <= 13; ++r)
    for (char c : sc.Text(r, 3, 72))
      if (c != ' ') shown.push_back(c);
  return shown;
}

TEST_F(TrainingE2E, TwoCopiesNeverMixTheirRunsInTheRunLog) {
  // Waits until a run stopped with a key has ended: the next prompt shows.
  auto stop = [](TmuxSession& s) {
    int before = PromptRow(s.Capture());
    s.SendText("q");
    return s.WaitFor([&](const Screen& sc) {
      return PromptRow(sc) > before || (before == 24 && sc.Trimmed(23).find(':') != std::string::npos);
    });
  };
  auto first = Start();
  auto second = Start();
  first->SendKeys({"F6"});
  ASSERT_TRUE(first->WaitFor([](const Screen& sc) { return GroupRow(sc).size() >= 6; })) << first->Last().Dump();
  second->SendKeys({"F6"});
  ASSERT_TRUE(second->WaitFor([](const Screen& sc) { return GroupRow(sc).size() >= 6; })) << second->Last().Dump();
  // The first run ends while the second goes on, and then the second, the
  // longer of the two since it started.
  ASSERT_TRUE(stop(*first)) << first->Last().Dump();
  Screen firstRun = first->Capture();
  std::size_t shownThen = ShownGroups(second->Capture()).size();
  ASSERT_TRUE(second->WaitFor([&](const Screen& sc) { return ShownGroups(sc).size() >= shownThen + 5; }))
      << second->Last().Dump();
  ASSERT_TRUE(stop(*second)) << second->Last().Dump();
  EXPECT_TRUE(second->WaitForText("Run log in use by another copy: not kept.")) << second->Last().Dump();
  EXPECT_FALSE(firstRun.Contains("Run log in use")) << firstRun.Dump();
  // The log holds the first run, exactly the groups the first copy showed.
  std::string logged, log = ReadBytes(work_ / "zeltran.$$$");
  for (char c : log)
    if (c != ' ') logged.push_back(c);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), ' ');
  EXPECT_EQ(ShownGroups(firstRun), logged) << firstRun.Dump();
  first->SendKeys({"F10"});
  second->SendKeys({"F10"});
  EXPECT_EQ(first->WaitExit(), 0);
  EXPECT_EQ(second->WaitExit(), 0);
}

// A FIFO where the run log goes: F6 still runs and a key still stops it.
TEST_F(TrainingE2E, AFifoAtTheRunLogsPlaceNeitherStopsARunNorIsReplaced) {
  ASSERT_EQ(::mkfifo((work_ / "zeltran.$$$").c_str(), 0644), 0);
  auto s = Start();
  s->SendKeys({"F6"});
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return GroupRow(sc).size() >= 3; })) << s->Last().Dump();
  s->SendKeys({"Escape"});
  ASSERT_TRUE(s->WaitForText("Run not logged: not a regular file")) << s->Last().Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0) << s->Last().Dump();
  EXPECT_TRUE(fs::is_fifo(work_ / "zeltran.$$$"));
}

}  // namespace
