// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/scan_codes.h"
#include "scoring/check_copy.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "core/settings.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "program_fixture.h"
#include "scoring/history.h"
#include "tests/common/lock_holder.h"
#include "training/sent_text.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

using scan::kAltC;
using scan::kAltF7;
using scan::kF10;

class CheckCopyTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ForgetSentText();
    fs::create_directory(dir_ / "GROUPS");
    WriteFileBytes(dir_ / "GROUPS" / "T", "abbab babaa ");
  }
  // Plays the group file T at the first prompt, with the set "ab".
  std::vector<std::function<void()>> PlayT() {
    return {[] { sim::Type(" "); },  // the logo
            [] {
              Settings.characterSet = "ab";
              sim::Extended(kAltF7);
            },
            [] { sim::Type("T\r"); }};
  }
  // Finds the row of the screen that holds text, 0 when none does.
  static int RowWith(const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
      if (Row(r).find(text) != std::string::npos) return r;
    }
    return 0;
  }
};

// A group file of the learner's own, copied at 90 % with the set of lesson
// 2 chosen, is scored and kept, but it is no run of the lesson's random
// groups: the result says so and N takes no lesson.
TEST_F(CheckCopyTest, AFileCopyIsScoredShownAndAddedButTakesNoLesson) {
  std::vector<std::function<void()>> steps = PlayT();
  std::string summary, held;
  int mastered = -1;
  std::uint8_t wrongAttr = 0, rightAttr = 0;
  steps.push_back([] { sim::Extended(kAltC); });
  steps.push_back([] { sim::Type("abbab\rbabba\r\r"); });  // the fourth a taken for b
  steps.push_back([&] {
    summary = Row(RowWith(" right"));
    held = Row(RowWith("Lesson 2 goes on"));
    mastered = RowWith("mastered");
    // Sent row, then copy row: the second group starts at column 8.
    int sentRow = RowWith("abbab babaa");
    ASSERT_GT(sentRow, 0);
    EXPECT_EQ(Row(sentRow + 1).substr(0, 13), " abbab babba ");
    wrongAttr = sim::AttrAt(11, sentRow + 1);
    rightAttr = sim::AttrAt(12, sentRow + 1);
    sim::Type("n");
  });
  steps.push_back([] { sim::Extended(kF10); });
  Steps(steps);
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(summary.find("9 of 10 right: 90 % (1 wrong, 0 missed)."), std::string::npos) << summary;
  EXPECT_NE(held.find("Lesson 2 goes on only after a run of random groups from its set (F6)."), std::string::npos)
      << held;
  EXPECT_EQ(mastered, 0) << "no next lesson offered";
  EXPECT_NE(wrongAttr, rightAttr);
  EXPECT_EQ(Settings.characterSet, "ab");
  EXPECT_FALSE(fs::exists(dir_ / "ZELTRAN.PLC"));
  HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.records[0].sent, 10);
  EXPECT_EQ(h.records[0].correct, 9);
  EXPECT_EQ(h.records[0].lesson, 0);
  EXPECT_EQ(h.records[0].material, "file");
  EXPECT_EQ(h.records[0].conditions, "clean");
  EXPECT_EQ(h.records[0].set, "ab");
}

// A run of random groups of lesson 2, copied with one mistake, where b (the
// lesson's newest) came often enough: the next lesson is offered, N takes
// it, and the place is kept for the next session (not in the settings).
TEST_F(CheckCopyTest, ARunOfTheLessonsGroupsTakesTheNextLessonAndKeepsThePlace) {
  WriteFileBytes(dir_ / "ZELTRAN.OPT", "run groups 20\n");
  std::string offer;
  Steps({[] { sim::Type(" "); },
         [] {
           Settings.characterSet = "ab";
           sim::Extended(scan::kF6);
         },
         [] {
           // The run ended by its length and asks for the copy.
           std::string copy = SentText();
           copy[copy.find('a')] = 'b';
           sim::Type(copy + "\r\r");
         },
         [&] {
           offer = Row(RowWith("mastered"));
           sim::Type("n");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(offer.find("Lesson 2 mastered: N takes up lesson 3, which adds s."), std::string::npos) << offer;
  EXPECT_EQ(Settings.characterSet, "abs");
  HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.records[0].lesson, 2);
  EXPECT_EQ(h.records[0].material, "groups");
  EXPECT_EQ(h.records[0].correct, 99);
  std::string place = ReadFileBytes(dir_ / "ZELTRAN.PLC");
  EXPECT_NE(place.find("lesson 3\ncpm 60\nspacing 0\n"), std::string::npos) << place;
  EXPECT_FALSE(fs::exists(dir_ / "ZELTRAN.CFG"));
}

TEST_F(CheckCopyTest, EscapeOrAnEmptyCopyChecksNothing) {
  for (const char* typed : {"abb\x1b", "\r"}) {
    SetUp();
    std::vector<std::function<void()>> steps = PlayT();
    steps.push_back([] { sim::Extended(kAltC); });
    steps.push_back([typed] { sim::Type(typed); });
    steps.push_back([] { sim::Extended(kF10); });
    Steps(steps);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(fs::exists(dir_ / kHistoryFile)) << typed;
    EXPECT_EQ(Settings.characterSet, "ab");
  }
}

// A catalogue that carries the learner's texts shows them; one that ends
// at message 70 shows the built-in English (the other tests).
TEST_F(CheckCopyTest, ATranslatedCatalogueTextIsShown) {
  WriteFileBytes(dir_ / "ZELTRAN.ZLT", TaggedCatalogue() + "Ihre Abschrift, Zeile um Zeile:\r\n");
  std::vector<std::function<void()>> steps = PlayT();
  std::string prompt;
  steps.push_back([] { sim::Extended(kAltC); });
  steps.push_back([&] {
    prompt = Row(RowWith("Ihre Abschrift"));
    sim::Type("\x1b");
  });
  steps.push_back([] { sim::Extended(kF10); });
  Steps(steps);
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(prompt.find("Ihre Abschrift, Zeile um Zeile:"), std::string::npos) << prompt;
}

// Right after start-up the run log of an earlier session is what was sent;
// once something has been played this session, only that counts.
TEST_F(CheckCopyTest, BeforeAnythingIsPlayedTheLastRunLogIsChecked) {
  WriteFileBytes(dir_ / "zeltran.$$$", "eeeee ");
  std::string summary;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltC); }, [] { sim::Type("eeeee\r\r"); },
         [&] {
           summary = Row(RowWith(" right"));
           sim::Type("x");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(summary.find("5 of 5 right: 100 %"), std::string::npos) << summary;
}

TEST_F(CheckCopyTest, WithNothingSentItSaysWhatToDoFirst) {
  int row = 0;
  // A group file that cannot be played sends nothing: an older run log is
  // not taken for it.
  WriteFileBytes(dir_ / "zeltran.$$$", "eeeee ");
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltF7); }, [] { sim::Type("missing\r"); },
         [] { sim::Extended(kAltC); },
         [&] {
           row = RowWith("Nothing sent yet");
           sim::Extended(kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_GT(row, 0);
  EXPECT_FALSE(fs::exists(dir_ / kHistoryFile));
}

// Monochrome shows the marks by reverse video, not colour.
TEST_F(CheckCopyTest, MonochromeMarksAWrongCharacterInReverse) {
  plat::SetVideoMode(7);
  std::vector<std::function<void()>> steps = PlayT();
  std::uint8_t wrongAttr = 0, rightAttr = 0;
  steps.push_back([] { sim::Extended(kAltC); });
  steps.push_back([] { sim::Type("abbab\rbabba\r\r"); });
  steps.push_back([&] {
    int sentRow = RowWith("abbab babaa");
    ASSERT_GT(sentRow, 0);
    wrongAttr = sim::AttrAt(11, sentRow + 1);
    rightAttr = sim::AttrAt(12, sentRow + 1);
    sim::Type("x");
  });
  steps.push_back([] { sim::Extended(kF10); });
  Steps(steps);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(plat::VideoMode(), 7);
  EXPECT_EQ(wrongAttr, 0x70);
  EXPECT_EQ(rightAttr, 0x07);
}

TEST(LessonOfSet, OnlyAPrefixOfTheLessonOrderIsALesson) {
  EXPECT_EQ(LessonOfSet("a"), 1);
  EXPECT_EQ(LessonOfSet("abstg"), 5);
  EXPECT_EQ(LessonOfSet("abstgjnokqfmzixdrhewlypvcu8219376450?!=/"), 40);
  EXPECT_EQ(LessonOfSet("ba"), 0);
  EXPECT_EQ(LessonOfSet(""), 0);
  EXPECT_EQ(LessonOfSet("abcdefghijklmnopqrstuvwxyz1234567890?!/="), 0);
}

TEST(LayOutGroups, GroupsAreNeverSplitAcrossRows) {
  std::string sent;
  for (int g = 0; g < 30; ++g) sent += "abcde ";
  CopyScore s = ScoreCopy(sent, sent);
  std::vector<MarkedRows> rows = LayOutGroups(s, 78);
  // Thirteen groups of five and their spaces fit 78 columns.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].sent.size(), 13u * 6 - 1);
  EXPECT_EQ(rows[2].sent.size(), 4u * 6 - 1);
}

// What the learner does while the history is held, and what comes of it.
struct HeldCase {
  const char* name;
  enum Meanwhile { kNothing, kEscape, kLetGo, kCtrlC } meanwhile;
  int exitCode;
  bool recorded;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HistoryHeld : public CheckCopyTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HistoryHeld, TheWaitIsBoundedTheKeysWorkAndTheResultIsShown) {
  const HeldCase& c = GetParam();
  const fs::path history = dir_ / kHistoryFile;
  WriteFileBytes(history, std::string(kHistoryHeader) + "\n");
  testenv::LockHolder holder(history.string());
  ASSERT_TRUE(holder.Held());
  std::vector<std::function<void()>> setup = PlayT();
  setup.push_back([] { sim::Extended(kAltC); });
  setup.push_back([] { sim::Type("abbab\rbabba\r\r"); });
  std::size_t step = 0;
  bool acted = false, shown = false, quit = false;
  std::int64_t copiedUs = 0, waitingUs = -1, resultUs = -1;
  std::string waiting, saved, summary;
  // Driven by the screen: the wait's tries come back here as idle moments.
  sim::OnIdle([&] {
    if (step < setup.size()) {
      setup[step++]();
      copiedUs = sim::NowUs();
      return true;
    }
    if (shown) {
      if (quit) return false;
      quit = true;
      sim::Extended(kF10);
      return true;
    }
    if (RowWith("of 10 right") > 0) {
      shown = true;
      resultUs = sim::NowUs();
      summary = Row(RowWith("of 10 right"));
      int savedRow = std::max(RowWith("PROGRESS.CSV"), RowWith("History in use by another program"));
      saved = savedRow > 0 ? Row(savedRow) : "";
      sim::Type("q");
      return true;
    }
    int row = RowWith("History in use: waiting 5 s (Esc: skip).");
    if (row > 0 && waitingUs < 0) {
      waitingUs = sim::NowUs();
      waiting = Row(row);
    }
    if (acted || row == 0 || sim::NowUs() - waitingUs < 1000000) return false;
    acted = true;
    if (c.meanwhile == HeldCase::kEscape) sim::Type("\x1b");
    if (c.meanwhile == HeldCase::kCtrlC) sim::BreakAt(sim::NowUs() / 1000);
    if (c.meanwhile == HeldCase::kLetGo) holder.LetGo();
    return c.meanwhile == HeldCase::kEscape || c.meanwhile == HeldCase::kCtrlC;
  });
  EXPECT_EQ(Run(), c.exitCode);
  holder.LetGo();
  EXPECT_GE(waitingUs, 0) << "the wait was not told";
  HistoryRead h = ReadHistory(history.string());
  EXPECT_EQ(h.records.size(), c.recorded ? 1u : 0u);
  if (c.meanwhile == HeldCase::kCtrlC) return;
  // The scored result is shown whatever became of the record.
  EXPECT_NE(summary.find("9 of 10 right: 90 %"), std::string::npos) << summary;
  EXPECT_NE(saved.find(c.recorded ? "Added to PROGRESS.CSV." : "History in use by another program: this check was not recorded."),
            std::string::npos)
      << saved;
  // Virtual time: the simulated clock, not this machine's.
  std::int64_t waitedMs = (resultUs - copiedUs) / 1000;
  if (c.meanwhile == HeldCase::kNothing) {
    EXPECT_GE(waitedMs, 5000);
    EXPECT_LE(waitedMs, 5200);
  } else {
    EXPECT_GE(waitedMs, 1000);
    EXPECT_LE(waitedMs, 1200);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , HistoryHeld,
    ::testing::Values(HeldCase{"HeldThroughout", HeldCase::kNothing, 0, false},
                      HeldCase{"EscapeMeanwhile", HeldCase::kEscape, 0, false},
                      HeldCase{"LetGoMeanwhile", HeldCase::kLetGo, 0, true},
                      HeldCase{"CtrlCMeanwhile", HeldCase::kCtrlC, 255, false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
