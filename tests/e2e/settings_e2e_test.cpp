// SPDX-License-Identifier: GPL-3.0-or-later
// The setting commands and the character-set menu on the real binary: a
// clamp notice, a click on the status panel, a lesson chosen in the menu,
// and the end of the program from the menu.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

const fs::path kCatalogue = fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT";

// A settings file of 11 + n bytes: the speed, 600 Hz, no extra spacing,
// the default ports, the speaker, hidden text on, and the standard set.
std::string SettingsAt(int cpm) {
  const std::string set = "abcdefghijklmnopqrstuvwxyz1234567890?!/=";
  std::string s = {static_cast<char>(cpm >> 8), static_cast<char>(cpm & 0xFF), '\x02', '\x58',
                   '\x00', '\x00', '\x12', '\x01', '\x00', '\x00'};
  s.push_back(static_cast<char>(set.size()));
  return s + set;
}

// The command-pane row of the last prompt ":" waiting for a command, or 0.
int PromptRow(const Screen& s) {
  for (int r = 24; r >= 15; --r)
    if (s.Text(r, 1, 44) == "  :" + std::string(41, ' ')) return r;
  return 0;
}

// The speed line of the status panel (screen row 16, from column 54).
std::string SpeedLine(const Screen& s) { return s.Text(16, 54, 25); }

class SettingsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/zeltran-e2e-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    work_ = tmpl;
    fs::copy_file(kCatalogue, work_ / "ZELTRAN.ZLT");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  void WriteSettings(int cpm) {
    std::ofstream(work_ / "ZELTRAN.CFG", std::ios::binary) << SettingsAt(cpm);
  }

  // Starts the program and goes past the logo to the first prompt.
  std::unique_ptr<TmuxSession> Start() {
    auto s = std::make_unique<TmuxSession>(work_);
    EXPECT_TRUE(s->Started()) << s->Error();
    EXPECT_TRUE(s->WaitForText("\xe2\x96\x91"));  // the logo's light shade
    s->SendText("x");
    EXPECT_TRUE(s->WaitFor([](const Screen& sc) { return PromptRow(sc) > 0; })) << s->Last().Dump();
    return s;
  }

  fs::path work_;
};

TEST_F(SettingsE2E, UpAt250CpmAnnouncesTheMaximum) {
  WriteSettings(250);
  auto s = Start();
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return SpeedLine(sc).find(" 250 cpm") != std::string::npos; }))
      << s->Last().Dump();
  s->SendKeys({"Up"});
  // Message 46 and the fixed text, in the command pane; the speed stays.
  ASSERT_TRUE(s->WaitForText("Maximum: 250 cpm.")) << s->Last().Dump();
  EXPECT_TRUE(s->WaitFor([](const Screen& sc) { return PromptRow(sc) > 0; })) << s->Last().Dump();
  Screen sc = s->Capture();
  bool inPane = false;
  for (int r = 15; r <= 24; ++r)
    if (sc.Text(r, 3, 42).rfind(":Maximum: 250 cpm.", 0) == 0) inPane = true;
  EXPECT_TRUE(inPane) << sc.Dump();
  EXPECT_NE(SpeedLine(sc).find(" 250 cpm"), std::string::npos) << sc.Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST_F(SettingsE2E, AClickOnTheSpeedLinesRightEndRaisesTheSpeedBy5) {
  auto s = Start();
  ASSERT_NE(SpeedLine(s->Last()).find(" 60 cpm"), std::string::npos) << s->Last().Dump();
  s->Click(75, 16);
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return SpeedLine(sc).find(" 65 cpm") != std::string::npos; }))
      << s->Last().Dump();
  // One click is one step: the release ends the repeat.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Screen sc = s->Capture();
  EXPECT_NE(SpeedLine(sc).find(" 65 cpm"), std::string::npos) << sc.Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST_F(SettingsE2E, LessonFiveInTheMenuIsShownOnTheStatusPanel) {
  auto s = Start();
  s->SendKeys({"F3"});
  ASSERT_TRUE(s->WaitForText("CHARACTER SET")) << s->Last().Dump();
  s->SendKeys({"F9"});
  ASSERT_TRUE(s->WaitForText("How many characters")) << s->Last().Dump();
  s->SendText("5");
  s->SendKeys({"Enter"});
  // Back on the main screen, the set line of the status panel reads abstg.
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) {
    return PromptRow(sc) > 0 && sc.Text(21, 54, 25) == "abstg" + std::string(20, ' ');
  })) << s->Last().Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST_F(SettingsE2E, TheDeviceCommandChecksForTheKeyerAndTheSoundCard) {
  // No keyer daemon is configured; a sound card is made to answer at 240h.
  SessionOptions o;
  o.env = {{"ZELTRAN_SOUNDCARD", "240"}};
  auto s = std::make_unique<TmuxSession>(work_, o);
  ASSERT_TRUE(s->Started()) << s->Error();
  ASSERT_TRUE(s->WaitForText("\xe2\x96\x91"));
  s->SendText("x");
  ASSERT_TRUE(s->WaitForText("240h")) << s->Last().Dump();
  s->SendKeys({"F9"});
  ASSERT_TRUE(s->WaitForText("Output device (1-6): ")) << s->Last().Dump();
  s->SendText("5");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitForText("No keyer daemon answers.")) << s->Last().Dump();
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) { return PromptRow(sc) > 0; })) << s->Last().Dump();
  EXPECT_NE(s->Capture().Text(19, 54, 25).find("Device  1 "), std::string::npos) << s->Last().Dump();
  s->SendKeys({"C-Right", "C-Right", "C-Right", "C-Right", "C-Right"});
  // 1 to 5 in single steps: 5 is refused again and device 4 stays.
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) {
    return PromptRow(sc) > 0 && sc.Text(19, 54, 25).find("Device  4 ") != std::string::npos;
  })) << s->Last().Dump();
  s->SendKeys({"F9"});
  ASSERT_TRUE(s->WaitForText("Output device (1-6): ")) << s->Last().Dump();
  s->SendText("6");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor([](const Screen& sc) {
    return PromptRow(sc) > 0 && sc.Text(19, 54, 25).find("Device  6 ") != std::string::npos;
  })) << s->Last().Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0);
}

TEST_F(SettingsE2E, F10InTheMenuEndsTheProgram) {
  auto s = Start();
  s->SendKeys({"F3"});
  ASSERT_TRUE(s->WaitForText("CHARACTER SET")) << s->Last().Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0) << s->Last().Dump();
}

}  // namespace
