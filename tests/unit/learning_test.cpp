// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's options on top of the training runs: free drawing, runs of
// a chosen length, the drill of weak characters, and the progress screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "core/learning_options.h"
#include "core/settings.h"
#include "platform/random.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/drill.h"
#include "scoring/history.h"
#include "training/random_groups.h"
#include "training/sent_text.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

using scan::kF6;
using scan::kF10;
using scan::kAltO;
using scan::kAltP;
using scan::kF1;
using scan::kF2;
using scan::kF4;

std::string Draw(const std::string& set, int count, unsigned seed) {
  Settings.characterSet = set;
  plat::SeedRandom(seed);
  RepeatGuard g = NewRepeatGuard();
  std::string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(DrawGroupCharacter(g)));
  return out;
}

int Doubles(const std::string& s) {
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n += s[i] == s[i - 1];
  return n;
}

// The smallest p <= 8 with s[i] == s[i - p] from position 16 on, 0 when
// there is none.
int ShortPeriod(const std::string& s) {
  for (std::size_t p = 1; p <= 8; ++p) {
    bool periodic = true;
    for (std::size_t i = 16; i < s.size() && periodic; ++i) periodic = s[i] == s[i - p];
    if (periodic) return static_cast<int>(p);
  }
  return 0;
}

class Learning : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    Settings = SettingsState{};
    LearningOptions = LearningOptionsState{};
    ClearDrillWeights();
  }
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    ClearDrillWeights();
  }
};

// Under the rule, a set of fewer than three characters cannot keep each
// character from the two before it without forming one fixed pattern
// (abba abba): such a set is drawn freely under either draw, and from three
// characters on the rule holds as before.
struct DrawCase {
  const char* set;
  bool freeDraw;
  double doubles;  // expected share of a character equal to the one before
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.set << (c.freeDraw ? " free" : " rule"); }

class DrawOfSmallSets : public Learning, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawOfSmallSets, FormNoPatternAndDoubleAsTheDrawHasIt) {
  const DrawCase& c = GetParam();
  LearningOptions.freeDraw = c.freeDraw;
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::string s = Draw(c.set, 4000, seed);
    if (std::string(c.set).size() > 1) {
      EXPECT_EQ(ShortPeriod(s), 0) << seed << " " << s.substr(0, 40);
    }
    EXPECT_NEAR(Doubles(s) / 3999.0, c.doubles, 0.05) << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, DrawOfSmallSets,
                         ::testing::Values(DrawCase{"ab", false, 0.5}, DrawCase{"ab", true, 0.5},
                                           DrawCase{"a", false, 1.0}, DrawCase{"abc", false, 0.0},
                                           DrawCase{"abcde", false, 0.0}, DrawCase{"abc", true, 1.0 / 3}),
                         [](const ::testing::TestParamInfo<DrawCase>& p) {
                           return std::string(p.param.set) + (p.param.freeDraw ? "Free" : "Rule");
                         });

TEST_F(Learning, DrawnFreelyCharactersDoubleAsChanceHasItAndNoPatternForms) {
  LearningOptions.freeDraw = true;
  for (unsigned seed : {1u, 2u, 3u}) {
    std::string two = Draw("ab", 4000, seed);
    EXPECT_EQ(ShortPeriod(two), 0) << seed;
    // Independent draws from two characters: a double half the time.
    EXPECT_NEAR(Doubles(two) / 3999.0, 0.5, 0.05) << seed;
    std::string three = Draw("abc", 4000, seed);
    EXPECT_NEAR(Doubles(three) / 3999.0, 1.0 / 3, 0.05) << seed;
    // Every character about equally often, by position of the set.
    std::string aab = Draw("aab", 6000, seed);
    EXPECT_NEAR(static_cast<double>(std::count(aab.begin(), aab.end(), 'a')) / 6000, 2.0 / 3, 0.03) << seed;
  }
}

TEST_F(Learning, WeakCharactersAreDrawnMoreOftenUnderEitherDraw) {
  // e always copied right, t always wrong, over many checks.
  std::array<int, 256> w = DrillWeightsFrom({{'e', 200, 200}, {'t', 200, 0}});
  EXPECT_EQ(w['e'], 4);
  EXPECT_EQ(w['t'], 20);
  EXPECT_EQ(w['x'], 12);  // never checked
  LearningOptions.drillWeak = true;
  SetDrillWeights(w);
  for (bool free : {false, true}) {
    LearningOptions.freeDraw = free;
    std::string s = Draw("etx", 9000, 5);
    auto share = [&](char c) { return static_cast<double>(std::count(s.begin(), s.end(), c)) / 9000; };
    EXPECT_GT(share('t'), 2 * share('e')) << free;
    EXPECT_GT(share('x'), share('e')) << free;
    if (!free) {
      EXPECT_EQ(Doubles(s), 0);  // the rule still holds
    }
  }
  // Without the option the weights are not used.
  LearningOptions = LearningOptionsState{};
  EXPECT_EQ(Draw("etx", 300, 5), [] {
    ClearDrillWeights();
    return Draw("etx", 300, 5);
  }());
}

TEST(LearningOptionsFile, ReadsWhatItWritesAndPassesOverTheRest) {
  LearningOptionsState o;
  o.freeDraw = true;
  o.runGroups = 50;
  o.drillWeak = true;
  LearningOptionsState back = ParseLearningOptions(FormatLearningOptions(o));
  EXPECT_TRUE(back.freeDraw);
  EXPECT_EQ(back.runGroups, 50);
  EXPECT_EQ(back.runMinutes, 0);
  EXPECT_TRUE(back.drillWeak);
  LearningOptionsState odd = ParseLearningOptions("run minutes 5\r\nrun groups 0\nrun groups 99999\nbogus\n\x01\x02");
  EXPECT_EQ(odd.runMinutes, 5);
  EXPECT_EQ(odd.runGroups, 0);
  EXPECT_FALSE(odd.freeDraw);
}

// ZELTRAN.OPT with junk in it (a file pasted in, a line run together): a
// line far longer than any option is passed over whole, never read as the
// option it starts with, and the options on the other lines still count.
struct OptionsFileCase {
  const char* name;
  std::string bytes;
  bool freeDraw;
  int runGroups;
  bool drillWeak;
};

void PrintTo(const OptionsFileCase& c, std::ostream* os) { *os << c.name; }

class OptionsFileWithJunk : public ScratchFolder, public ::testing::WithParamInterface<OptionsFileCase> {
 protected:
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    ScratchFolder::TearDown();
  }
};

TEST_P(OptionsFileWithJunk, KeepsTheGoodLines) {
  const OptionsFileCase& c = GetParam();
  WriteFileBytes(dir_ / kOptionsFileName, c.bytes);
  LearningOptions = LearningOptionsState{};
  LoadLearningOptions();
  EXPECT_EQ(LearningOptions.freeDraw, c.freeDraw);
  EXPECT_EQ(LearningOptions.runGroups, c.runGroups);
  EXPECT_EQ(LearningOptions.drillWeak, c.drillWeak);
}

const std::string kJunk(5u << 20, 'x');

INSTANTIATE_TEST_SUITE_P(
    , OptionsFileWithJunk,
    ::testing::Values(
        OptionsFileCase{"JunkLineBetween", "draw free\n" + kJunk + "\nrun groups 50\ndrill on\n", true, 50, true},
        OptionsFileCase{"JunkLineFirstWithCrLf", kJunk + "\r\ndraw free\r\nrun groups 7\r\n", true, 7, false},
        OptionsFileCase{"JunkAtTheEndWithoutALineEnd", "drill on\nrun groups 3\n" + kJunk, false, 3, true},
        OptionsFileCase{"AnOptionRunOnIntoJunk", "draw free\nrun groups 5" + std::string(5u << 20, '0') + "\ndrill on\n",
                        true, 0, true},
        OptionsFileCase{"ManyJunkLines", "draw free\n" + kJunk + "\n" + kJunk + "\n" + kJunk + "\ndrill on", true, 0,
                        true}),
    [](const ::testing::TestParamInfo<OptionsFileCase>& i) { return std::string(i.param.name); });

class LearningProgram : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ForgetSentText();
    LearningOptions = LearningOptionsState{};
  }
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    ProgramTest::TearDown();
  }
  static int RowWith(const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
      if (Row(r).find(text) != std::string::npos) return r;
    }
    return 0;
  }
};

// A run of three groups, or of one minute, ends by itself after a whole
// group and asks for the copy at once; the options come from ZELTRAN.OPT.
TEST_F(LearningProgram, ARunOfAChosenLengthEndsByItselfAndGoesToTheCheck) {
  for (const char* option : {"run groups 3\n", "run minutes 1\n"}) {
    SetUp();
    WriteFileBytes(dir_ / kOptionsFileName, option);
    std::string prompt;
    std::int64_t startUs = 0, askedUs = 0;
    Steps({[] { sim::Type(" "); },
           [&] {
             startUs = sim::NowUs();
             sim::Extended(kF6);
           },
           [&] {
             askedUs = sim::NowUs();
             prompt = Row(RowWith("Your copy"));
             sim::Type("\x1b");
           },
           [] { sim::Extended(kF10); }});
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(prompt.find("Your copy, line by line"), std::string::npos) << option;
    std::string log = ReadFileBytes(dir_ / "zeltran.$$$");
    EXPECT_EQ(SentText(), log);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.size() % 6, 0u) << option << log;  // whole groups only
    if (option[4] == 'g') {
      EXPECT_EQ(log.size(), 18u) << log;
    } else {
      // The minute counts from the end of the preamble (about 7 s at 60 cpm);
      // a group and its space take about 7 s more: the group in which the
      // minute ran out is the last.
      EXPECT_GE(askedUs - startUs, 60'000'000);
      EXPECT_LT(askedUs - startUs, 75'000'000);
    }
  }
}

TEST_F(LearningProgram, TheOptionsScreenChangesAndSavesEachOption) {
  Steps({[] { sim::Type(" "); },
         [] { sim::Extended(kAltO); },
         [] { sim::Extended(kF1); },
         [] { sim::Extended(kF2); },
         [] { sim::Type("40\r"); },
         [] { sim::Extended(kF4); },
         [] { sim::Type("\x1b"); },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  LearningOptionsState saved = ParseLearningOptions(ReadFileBytes(dir_ / kOptionsFileName));
  EXPECT_TRUE(saved.freeDraw);
  EXPECT_EQ(saved.runGroups, 40);
  EXPECT_TRUE(saved.drillWeak);
}

TEST_F(LearningProgram, ProgressWithoutHistorySaysWhatToDo) {
  std::string line;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltP); },
         [&] {
           line = Row(3);
           sim::Type("x");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(line.find("No checks yet: after a run (F6), press Alt-C"), std::string::npos) << line;
}

TEST_F(LearningProgram, ProgressShowsWeakestFirstChartsTheDaysAndTakesUpTheLastLesson) {
  auto record = [](const char* date, int cpm, int spacing, int lesson, const char* set,
                   std::vector<CharTally> chars) {
    CheckRecord r;
    r.date = date;
    r.time = "07:00";
    r.cpm = cpm;
    r.dotMs = DeriveDotMs(static_cast<std::int16_t>(cpm));
    r.spacing = spacing;
    r.lesson = lesson;
    r.set = set;
    r.chars = chars;
    for (const CharTally& t : chars) r.sent += t.sent, r.correct += t.correct;
    return FormatRecord(r) + "\n";
  };
  WriteFileBytes(dir_ / kHistoryFile, std::string(kHistoryHeader) + "\n" +
                                          record("2026-12-22", 60, 0, 2, "ab", {{'a', 10, 5}, {'b', 10, 10}}) +
                                          "a damaged line\n" +
                                          record("2026-12-23", 100, 3, 3, "abs", {{'a', 10, 10}, {'b', 10, 6}}));
  std::string table, chartTop, chartBottom, last;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltP); },
         [&] {
           for (int r = 4; r <= 8; ++r) table += Row(r);
           chartTop = Row(11);
           chartBottom = Row(18);
           last = Row(24);
           sim::Type("t");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  // The characters never checked lead, in the order of the set (the
  // standard set), then the checked ones weakest first.
  EXPECT_EQ(table.substr(2, 8), "c   --  ") << table;
  EXPECT_LT(table.find("a  75%"), table.find("b  80%")) << table;
  EXPECT_NE(table.find("b  80%"), std::string::npos) << table;
  EXPECT_NE(table.find("a  75%"), std::string::npos) << table;
  // Day 1 at 75 %, day 2 at 80 %, on a chart from 70 to 80 %: both columns
  // reach the bottom row, only the second the top.
  EXPECT_EQ(static_cast<std::uint8_t>(chartBottom[6]), 0xDB);
  EXPECT_EQ(static_cast<std::uint8_t>(chartBottom[7]), 0xDB);
  EXPECT_EQ(chartTop.substr(0, 8), " 80%   \xDB");
  EXPECT_EQ(chartBottom.substr(0, 4), " 70%");
  EXPECT_NE(last.find("lesson 3 at 100 cpm"), std::string::npos) << last;
  EXPECT_EQ(Settings.characterSet, "abs");
  EXPECT_EQ(Settings.cpm, 100);
  EXPECT_EQ(Settings.spacing, 3);
}

// Two days at 88 % and 90 % are two heights on the chart, which spans the
// days' range; the last check of a set that is no lesson is shown whole.
TEST_F(LearningProgram, TheChartShowsASmallChangeAndTheLastCheckIsNeverCut) {
  auto record = [](const char* date, int correct, const char* set) {
    CheckRecord r;
    r.date = date;
    r.time = "07:00";
    r.cpm = 60;
    r.dotMs = DeriveDotMs(60);
    r.set = set;
    r.chars = {{'k', 100, correct}};
    r.sent = 100;
    r.correct = correct;
    return FormatRecord(r) + "\n";
  };
  WriteFileBytes(dir_ / kHistoryFile, std::string(kHistoryHeader) + "\n" + record("2026-12-22", 88, "kmrsuaptlo") +
                                          record("2026-12-23", 90, "kmrsuaptlowjxyz"));
  std::vector<int> heights(2, 0);
  std::string last, labels;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltP); },
         [&] {
           for (int r = 11; r <= 18; ++r) {
             for (int k = 0; k < 2; ++k) {
               auto ch = static_cast<std::uint8_t>(Row(r)[static_cast<std::size_t>(6 + k)]);
               heights[static_cast<std::size_t>(k)] += ch == 0xDB ? 2 : ch == 0xDC ? 1 : 0;
             }
           }
           labels = Row(11).substr(0, 4) + Row(18).substr(0, 4);
           last = Row(23) + Row(24);
           sim::Type("x");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(heights[1] - heights[0], 2) << heights[0] << " " << heights[1];
  EXPECT_GT(heights[0], 0);
  EXPECT_EQ(labels, " 95% 85%");  // at least ten points wide
  for (const char* part : {"Last check 2026-12-23 07:00: a set of 15 characters at 60 cpm", "spacing 0, 90 %."})
    EXPECT_NE(last.find(part), std::string::npos) << last;
}

}  // namespace
