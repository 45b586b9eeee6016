// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/command_loop.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "program_fixture.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "screen/time_of_day.h"

namespace sim = plat::sim;

namespace {

using scan::kF5;
using scan::kF10;
using scan::kAltX;

// Counts the prompts ":" at the start of the command pane's lines.
int PromptLines() {
  int n = 0;
  for (int row = 15; row <= 24; ++row)
    if (sim::CharAt(3, row) == ':') ++n;
  return n;
}

class CommandLoopTest : public ProgramTest {};

TEST_F(CommandLoopTest, StartsWithTheLogoThenTheMainScreenWithTheDefaults) {
  std::string logoRow2, statusSpeed, statusSet;
  Steps({
      [&] {  // at the logo
        logoRow2 = Row(2);
        sim::Type("x");
      },
      [&] {  // at the prompt
        statusSpeed = Cols(16, 54, 78);
        statusSet = Cols(21, 54, 78) + Cols(22, 54, 78);
        sim::Extended(kF10);
      },
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(logoRow2, std::string(79, '\xB0') + " ");
  EXPECT_EQ(statusSpeed.substr(0, 9), "<3>60<7> ");
  EXPECT_EQ(statusSet.substr(0, 40), "abcdefghijklmnopqrstuvwxyz1234567890?!/=");
}

TEST_F(CommandLoopTest, StatusPanelRowsAndColumns) {
  Settings.cpm = 0;
  std::vector<std::string> rows;
  std::vector<int> attrs;
  Steps({[&] { sim::Type("x"); },
         [&] {
           for (int r = 15; r <= 24; ++r) rows.push_back(Cols(r, 54, 78));
           attrs = {sim::AttrAt(54, 16), sim::AttrAt(51, 16), sim::AttrAt(52, 16)};
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0], std::string(25, ' '));
  EXPECT_EQ(rows[1].substr(0, 8), "<3>60<7>");
  EXPECT_EQ(rows[2].substr(0, 9), "<4>600<8>");
  EXPECT_EQ(rows[3].substr(0, 7), "<5>0<9>");
  EXPECT_EQ(rows[4].substr(0, 8), "<6>1<10>");
  EXPECT_EQ(rows[5], std::string(25, ' '));
  EXPECT_EQ(rows[6], "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(rows[7].substr(0, 15), "z1234567890?!/=");
  // The status panel is drawn in the pane colours; the frame around it keeps
  // the frame colours.
  EXPECT_EQ(attrs, (std::vector<int>{0x0F, 0x6E, 0x0F}));
}

TEST_F(CommandLoopTest, F10AndAltXEndWithTheFarewellOnScreen) {
  for (std::uint8_t key : {kF10, kAltX}) {
    sim::Reset();
    Steps({[] { sim::Type("x"); }, [key] { sim::Extended(key); }});
    EXPECT_EQ(Run(), 0);
    // The farewell is drawn over a cleared screen in the normal colours.
    EXPECT_NE(Row(1), std::string(80, ' '));
    EXPECT_EQ(Row(13), std::string(80, ' '));
    EXPECT_EQ(Row(20), std::string(80, ' '));
    EXPECT_EQ(sim::AttrAt(1, 20), 0x07);
  }
}

std::int64_t NowMs() { return sim::NowUs() / 1000; }

TEST_F(CommandLoopTest, OrdinaryKeysAreDroppedWithoutRestartingTheIdleTimeout) {
  // Keys typed 30 s after the prompt neither run anything nor restart the
  // 45 s: the idle command is due 45 s after the prompt.
  std::int64_t prompt = -1, idleAt = -1;
  int promptsAfterKeys = -1;
  std::string lineAfterKeys;
  Steps({[] { sim::Type("x"); },
         [&] {
           prompt = NowMs();
           sim::TypeAt(prompt + 30000, "abc \r");
           sim::WakeAt(prompt + 44900);
         },
         [&] {
           promptsAfterKeys = PromptLines();
           lineAfterKeys = Cols(18, 3, 44);  // start-up line on 16, prompt on 18
         },
         [&] {  // inside the idle screen: this key only ends it
           idleAt = NowMs();
           sim::Extended(kF10);
         },
         [] { sim::Extended(kF10); }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(promptsAfterKeys, 1);
  EXPECT_EQ(lineAfterKeys, ":" + std::string(41, ' '));  // nothing echoed
  // The idle screen started 45 s after the prompt, not 45 s after the keys.
  EXPECT_GE(idleAt - prompt, 45000 - 1000);
  EXPECT_LE(idleAt - prompt, 45000 + 100);
}

TEST_F(CommandLoopTest, APromptInTheLast45SecondsBeforeMidnightDoesNotTimeOut) {
  sim::SetTimeOfDay(23, 59, 30, 0);
  std::int64_t prompt = -1;
  int prompts = -1;
  Steps({[] { sim::Type("x"); },
         [&] {
           prompt = NowMs();
           sim::WakeAt(prompt + 120000);  // two minutes, well past midnight
         },
         [&] {
           prompts = PromptLines();
           sim::Extended(kF5);  // a key still works
         },
         [&] { sim::Extended(kF10); }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(prompts, 1);
}

TEST_F(CommandLoopTest, UnknownExtendedKeysRunNothingAndPromptAgain) {
  int prompts = -1;
  std::string pane;
  Steps({[] { sim::Type("x"); },
         [] {
           sim::Extended(30);  // Alt-A
           sim::Extended(94);  // Ctrl-F1
         },
         [&] {
           prompts = PromptLines();
           for (int r = 15; r <= 24; ++r) pane += Cols(r, 3, 44);
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(prompts, 3);
  // Only the start-up line and the three prompts are in the pane.
  EXPECT_EQ(pane.find_first_not_of(" :<>2"), std::string::npos) << pane;
}

TEST_F(CommandLoopTest, F5RedrawsTheMainScreenAndTheCommandPaneStartsAtItsTop) {
  std::string before, row16, row18;
  Steps({[] { sim::Type("x"); },
         [&] {
           before = Cols(18, 3, 44);
           sim::Extended(kF5);
         },
         [&] {
           row16 = Cols(16, 3, 44);
           row18 = Cols(18, 3, 44);
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(before.substr(0, 1), ":");
  // The redraw clears the panes and leaves the command pane's window at its
  // top-left; the loop's line break and prompt follow there.
  EXPECT_EQ(row16, ":" + std::string(41, ' '));
  EXPECT_EQ(row18, std::string(42, ' '));
}

TEST_F(CommandLoopTest, SlashOneSwitchesThePointerOff) {
  // A left click on the top-left corner ends the program only when the
  // pointer is on.
  Steps({[] { sim::Type("x"); }, [] { sim::Click(0, 0); }, [] { sim::Extended(kAltX); }});
  EXPECT_EQ(Run({"/1"}), 0);
  EXPECT_FALSE(PointerEnabled);
  EXPECT_EQ(StepsDone(), 3u);  // the click did nothing; Alt-X ended it

  sim::Reset();
  Steps({[] { sim::Type("x"); }, [] { sim::Click(0, 0); }, [] { sim::Extended(kAltX); }});
  EXPECT_EQ(Run({"/1x"}), 0);
  EXPECT_TRUE(PointerEnabled);
  EXPECT_EQ(StepsDone(), 2u);  // the click ended it

  sim::Reset();
  Steps({[] { sim::Type("x"); }, [] { sim::Click(0, 0); }, [] { sim::Extended(kAltX); }});
  EXPECT_EQ(Run({"-", "/1"}), 0);
  EXPECT_TRUE(PointerEnabled);
}

TEST_F(CommandLoopTest, ALogoClickIsSeenAndItsReleaseAwaited) {
  int stepAtMain = -1;
  Steps({[] { sim::Click(40, 12); },
         [&] {
           stepAtMain = static_cast<int>(StepsDone());
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(stepAtMain, 2);
}

TEST_F(CommandLoopTest, CtrlCEndsAtOnceWithCode255) {
  std::string pane;
  Steps({[] { sim::Type("x"); }, [] { sim::BreakAt(NowMs()); }});
  EXPECT_EQ(Run(), 255);
  for (int r = 15; r <= 24; ++r) pane += Cols(r, 3, 44);
  EXPECT_NE(pane.find(":^C"), std::string::npos) << pane;
  // No farewell: the main screen is still there.
  EXPECT_NE(Row(1).find("Zeltran"), std::string::npos);
}

TEST_F(CommandLoopTest, CtrlCEndsAtOnceWhileAPointerButtonIsHeld) {
  // Each press is held, never released; the program waits for the release
  // and Ctrl-C must still end it.
  struct HeldCase {
    const char* what;
    std::vector<std::function<void()>> steps;
  };
  const HeldCase cases[] = {
      {"left button on the frame row (the help waits for the release)",
       {[] { sim::Type("x"); }, [] { sim::Mouse(1, 40, 13); }, [] { sim::BreakAt(NowMs()); }}},
      {"right button (the run it starts waits for the release)",
       {[] { sim::Type("x"); }, [] { sim::Mouse(2, 40, 5); }, [] { sim::BreakAt(NowMs()); }}},
      {"left button on the help screen",
       {[] { sim::Type("x"); }, [] { sim::Extended(59); }, [] { sim::Mouse(1, 40, 5); },
        [] { sim::BreakAt(NowMs()); }}},
      {"left button at the logo",
       {[] { sim::Mouse(1, 40, 5); }, [] { sim::BreakAt(NowMs()); }}},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::Reset();
    Steps(c.steps);
    EXPECT_EQ(Run(), 255);
    EXPECT_EQ(StepsDone(), c.steps.size());
    EXPECT_NE(plat::MouseButtons(), 0) << "the button was not held";
  }
}

TEST_F(CommandLoopTest, MissingAndIncompleteCataloguesStopBeforeAnythingIsDrawn) {
  std::filesystem::remove(dir_ / "ZELTRAN.ZLT");
  EXPECT_EQ(Run(), 2);
  EXPECT_NE(StartupErrorText.find("ZELTRAN.ZLT"), std::string::npos);
  EXPECT_EQ(Row(1), std::string(80, ' '));

  sim::Reset();
  WriteFileBytes(dir_ / "ZELTRAN.ZLT", TaggedCatalogue().substr(0, 200));
  EXPECT_EQ(Run(), 100);
  EXPECT_NE(StartupErrorText.find("ZELTRAN.ZLT"), std::string::npos);
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

TEST_F(CommandLoopTest, SavedSettingsAreLoadedSilentlyAtStartUp) {
  SettingsState s;
  s.cpm = 125;
  s.toneHz = 750;
  s.characterSet = "abc";
  SettingsRecord r = EncodeSettings(s);
  WriteFileBytes(dir_ / "ZELTRAN.CFG", std::string(reinterpret_cast<char*>(r.bytes.data()), r.size));
  std::string speed, tone, set;
  Steps({[] { sim::Type("x"); },
         [&] {
           speed = Cols(16, 54, 62);
           tone = Cols(17, 54, 62);
           set = Cols(21, 54, 58);
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(speed.substr(0, 9), "<3>125<7>");
  EXPECT_EQ(tone.substr(0, 9), "<4>750<8>");
  EXPECT_EQ(set, "abc  ");
  EXPECT_EQ(Settings.dotMs, 50);
}

TEST_F(CommandLoopTest, SaveAndLoadNamedSettings) {
  std::vector<std::string> pane;
  Steps({[] { sim::Type("x"); },
         [] { sim::Extended(113); },  // Alt-F10
         [] { sim::Type("\r"); },     // empty name: ZELTRAN.CFG
         [] {
           Settings.cpm = 200;  // changed in memory after the save
           sim::Extended(103);  // Ctrl-F10
         },
         [] { sim::Type("ZELTRAN.CFG\r"); },
         [] { sim::Extended(103); },
         [] { sim::Type("no\\such\\file\r"); },
         [&] {
           for (int r = 15; r <= 24; ++r) pane.push_back(Cols(r, 3, 44));
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  std::string saved = ReadFileBytes(dir_ / "ZELTRAN.CFG");
  EXPECT_EQ(saved.size(), 51u);
  EXPECT_EQ(Settings.cpm, 60);  // loaded back from the file
  std::string all;
  for (auto& l : pane) all += l + "|";
  EXPECT_NE(all.find("<55>ZELTRAN.CFG"), std::string::npos) << all;
  EXPECT_NE(all.find("OK."), std::string::npos) << all;
  EXPECT_NE(all.find("<55>no\\such\\file"), std::string::npos) << all;
  EXPECT_NE(all.find("<56>"), std::string::npos) << all;
}

TEST_F(CommandLoopTest, AFailedSaveSaysSoAndLeavesNothingBehind) {
  // A folder where the file should go cannot be replaced by a file; a name
  // in a missing folder cannot be created.  Either way the save fails with
  // message 56, whatever the user's rights, and no temporary file remains.
  std::filesystem::create_directory(dir_ / "taken.cfg");
  WriteFileBytes(dir_ / "taken.cfg" / "inside", "kept");
  std::string all;
  Steps({[] { sim::Type("x"); },
         [] { sim::Extended(113); },
         [] { sim::Type("taken.cfg\r"); },
         [] { sim::Extended(113); },
         [] { sim::Type("missing\\x.cfg\r"); },
         [&] {
           for (int r = 15; r <= 24; ++r) all += Cols(r, 3, 44) + "|";
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "taken.cfg" / "inside"), "kept");
  std::size_t first = all.find("<56>");
  ASSERT_NE(first, std::string::npos) << all;
  EXPECT_NE(all.find("<56>", first + 1), std::string::npos) << all;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(CommandLoopTest, ALongCharacterSetIsNotSavedAndTheOldFileStays) {
  WriteFileBytes(dir_ / "ZELTRAN.CFG", "old");
  std::string all;
  Steps({[] {
           Settings.characterSet = std::string(118, 'e');
           sim::Type("x");
         },
         [] { sim::Extended(113); },
         [] { sim::Type("\r"); },
         [&] {
           for (int r = 15; r <= 24; ++r) all += Cols(r, 3, 44) + "|";
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "ZELTRAN.CFG"), "old");
  EXPECT_NE(all.find("<56>"), std::string::npos) << all;
}

}  // namespace
