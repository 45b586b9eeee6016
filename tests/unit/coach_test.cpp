// SPDX-License-Identifier: GPL-3.0-or-later
// The sending coach (Alt-G) and the keyer's option row, in the whole
// program on the simulated PC: the key closed and opened at scripted times.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coach/coach_texts.h"
#include "core/catalogue.h"
#include "core/learning_options.h"
#include "core/morse_table.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/key_edge_file.h"

namespace sim = plat::sim;
using namespace scan;

namespace {

class CoachProgram : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    LearningOptions = LearningOptionsState{};
  }
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    ProgramTest::TearDown();
  }
  static int RowWith(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (Row(r).find(text) != std::string::npos) return r;
    return 0;
  }
  // A straight key closing and opening for the text, from now, with the
  // gaps as given in dot lengths (the default: a perfect fist).
  static std::int64_t KeyText(const std::string& text, int dotMs, double characterGap = 3) {
    std::int64_t t = sim::NowUs() / 1000 + 100;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == ' ') {
        t += 4 * dotMs;
        continue;
      }
      const char* el = MorseTable(static_cast<std::uint8_t>(text[i] + 32));
      for (const char* p = el; *p; ++p) {
        sim::SwitchesAt(t, 14);
        t += (*p == '-' ? 3 : 1) * dotMs;
        sim::SwitchesAt(t, 15);
        t += p[1] ? dotMs : static_cast<std::int64_t>(characterGap * dotMs);
      }
    }
    return t;
  }
  std::vector<std::string> screen_;
  void Keep() {
    screen_.clear();
    for (int r = 1; r <= 25; ++r) screen_.push_back(Row(r));
  }
  bool Shows(const std::string& text) const {
    for (const std::string& row : screen_)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(CoachProgram, AStraightKeyIsReadJudgedAndItsEdgesKept) {
  Steps({[] { sim::Type(" "); },
         [] { sim::Extended(kAltG); },
         [] { sim::Type("test cq\r"); },
         [] { sim::TypeAt(KeyText("TEST CQ", 60) + 300, "\r"); },
         [&] {
           Keep();
           sim::Type("s");
         },
         [] { sim::Type("fist.txt\r"); },
         [] { sim::Type("x"); },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Shows("asked  TEST CQ")) << screen_[2];
  EXPECT_TRUE(Shows("read   TEST CQ")) << screen_[3];
  EXPECT_TRUE(Shows("speed 20.0 wpm (104 cpm)"));
  EXPECT_TRUE(Shows("dash/dot ratio 3.00"));
  EXPECT_TRUE(Shows("element gap 1.00 dots, spread 0 %"));
  EXPECT_TRUE(Shows("character gap 3.00 dots, spread 0 %"));
  EXPECT_TRUE(Shows("word gap 7.00 dots, spread 0 %"));
  EXPECT_TRUE(Shows("score 100 (characters read right 100 %, timing 100 %)"));
  EXPECT_TRUE(Shows("timing good"));
  const EdgeFileRead kept = ParseKeyEdges(ReadFileBytes(dir_ / "fist.txt"));
  ASSERT_EQ(kept.fault, EdgeFileRead::Fault::kNone);
  ASSERT_EQ(kept.edges.size(), 2u * 14);  // 14 elements in TEST CQ
  EXPECT_EQ(kept.edges[0].ms, 0);
  EXPECT_EQ(kept.edges[1].ms, 180);  // T
  EXPECT_EQ(kept.edges[2].ms, 360);  // E, three dots after
}

TEST_F(CoachProgram, LettersRunTogetherAreExplained) {
  Steps({[] { sim::Type(" "); },
         [] { sim::Extended(kAltG); },
         [] { sim::Type("AN\r"); },
         [] { sim::TypeAt(KeyText("AN", 60, 1.2) + 300, "\r"); },
         [&] {
           Keep();
           sim::Type("x");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  // The P stands under the letters it was meant to be, A or N.
  ASSERT_GE(screen_.size(), 4u);
  EXPECT_EQ(screen_[3].find("read"), 1u);
  EXPECT_NE(screen_[3].find("P", 5), std::string::npos) << screen_[3];
  EXPECT_TRUE(Shows("gap of 1.2 dots between A and N: read as P"));
  EXPECT_TRUE(Shows("gaps between characters too short: letters run together"));
}

// Enter alone asks for groups of the current set; Escape while keying
// leaves with nothing judged.
TEST_F(CoachProgram, GroupsOfTheSetAndEscapeLeaves) {
  std::string shown;
  Steps({[] { sim::Type(" "); },
         [] { sim::Extended(kAltG); },
         [] { sim::Type("\r"); },
         [&] {
           Keep();
           sim::Type("\x1b");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  ASSERT_GE(screen_.size(), 5u);
  const std::string groups = screen_[4].substr(1, 17);
  EXPECT_EQ(groups[5], ' ');
  EXPECT_EQ(groups[11], ' ');
  for (std::size_t i : {0u, 4u, 6u, 10u, 12u, 16u}) EXPECT_NE(groups[i], ' ') << groups;
}

// The keyer behind the paddle keys the coach's text: C from a squeeze let
// go during its second dash, in mode B.
TEST_F(CoachProgram, TheKeyerKeysForTheCoach) {
  WriteFileBytes(dir_ / kOptionsFileName, "keyer iambic-b\n");
  Steps({[] { sim::Type(" "); },
         [] { sim::Extended(kAlt0); },  // paddle mode
         [] { sim::Extended(kAltG); },
         [] { sim::Type("C\r"); },
         [] {
           const std::int64_t t = sim::NowUs() / 1000 + 100;
           sim::SwitchesAt(t, 14);
           sim::SwitchesAt(t + 10, 12);
           sim::SwitchesAt(t + 104 * 8, 15);  // in the second dash
           sim::TypeAt(t + 3000, "\r");
         },
         [&] {
           Keep();
           sim::Type("x");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Shows("read   C"));
  EXPECT_TRUE(Shows("dash/dot ratio 3.00"));
  EXPECT_TRUE(Shows("element gap 1.00 dots, spread 0 %"));
}

TEST_F(CoachProgram, F5OnTheOptionsScreenStepsTheKeyerAndSavesIt) {
  std::string row;
  Steps({[] { sim::Type(" "); },
         [] { sim::Extended(kAltO); },
         [] { sim::Extended(kF5); },
         [] { sim::Extended(kF5); },
         [&] {
           row = Row(9);
           sim::Type("\x1b");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(row.find("F5  Paddle keyer:"), std::string::npos) << row;
  EXPECT_NE(row.find("iambic B, in paddle mode (Alt-0)"), std::string::npos) << row;
  EXPECT_EQ(ParseLearningOptions(ReadFileBytes(dir_ / kOptionsFileName)).keyer, KeyerMode::kIambicB);
}

// The coach's texts ship in the catalogue for translators, word for word
// as the built-in English, after the render mode's, each on one row.
TEST(CoachTexts, ShipInTheCatalogueAsBuiltIn) {
  std::ifstream f(std::string(ZELTRAN_SOURCE_DIR) + "/data/ZELTRAN.ZLT", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(ParseCatalogue(file).error, 0);
  for (int n = kFirstCoachText; n < kFirstCoachText + kCoachTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<CoachText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 78u) << "message " << n;
  }
  // The catalogue carries every block, and nothing after the last.
  EXPECT_EQ(ExtraMessage(text_block::kEnd), nullptr);
  int lines = 0;
  for (std::size_t pos = 0; pos < file.size();) {
    std::size_t end = file.find('\n', pos);
    if (end == std::string::npos) end = file.size();
    if (end > pos && file[pos] != '#' && file[pos] != '\r') ++lines;
    pos = end + 1;
  }
  EXPECT_EQ(lines, text_block::kEnd - 1);
}

}  // namespace
