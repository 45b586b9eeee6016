// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's path: when a check takes the next lesson, and how a learner
// who comes back takes up their place.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/history.h"
#include "scoring/learner_place.h"
#include "scoring/lesson_advance.h"
#include "training/charset_menu.h"
#include "training/sent_text.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

// A check of `sent` characters, `correct` of them right, of which the
// newest character of lesson 2 (b) was sent `b` times and copied right
// `bRight` times.
CopyScore Score(int sent, int correct, int b, int bRight) {
  CopyScore s;
  s.sent = sent;
  s.correct = correct;
  s.wrong = sent - correct;
  s.sentOf['b'] = b;
  s.correctOf['b'] = bRight;
  s.sentOf['a'] = sent - b;
  s.correctOf['a'] = correct - bRight;
  return s;
}

CheckRecord Earlier(int lesson, const char* material, int b, int bRight) {
  CheckRecord r;
  r.date = "2027-01-01";
  r.time = "08:00";
  r.cpm = 60;
  r.lesson = lesson;
  r.material = material;
  r.chars = {{'b', b, bRight}};
  return r;
}

struct JudgeCase {
  const char* name;
  CopyScore score;
  SentMaterial material;
  const char* groupSet;
  std::vector<CheckRecord> earlier;
  LessonHold hold;
  const char* says;  // a part of the line that holds the lesson back
};

void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.name; }

class LessonJudgement : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(LessonJudgement, OffersTheNextLessonOnlyForTheRightReason) {
  const JudgeCase& c = GetParam();
  Settings = SettingsState{};
  Settings.characterSet = "ab";  // lesson 2 chosen
  LessonVerdict v = JudgeLesson(c.score, c.material, c.groupSet, Settings.characterSet, c.earlier);
  EXPECT_EQ(static_cast<int>(v.hold), static_cast<int>(c.hold));
  std::string line = HoldLine(v, AccuracyPercent(c.score));
  if (c.says[0] == '\0') {
    EXPECT_EQ(line, "");
  } else {
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_LE(line.size(), 78u) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, LessonJudgement,
    ::testing::Values(
        JudgeCase{"GroupsWellCopied", Score(100, 96, 40, 38), SentMaterial::kGroups, "ab", {}, LessonHold::kNone, ""},
        // The learner's own file, however well copied.
        JudgeCase{"AGroupFile", Score(100, 96, 40, 40), SentMaterial::kFile, "", {}, LessonHold::kNotGroups,
                  "Lesson 2 goes on only after a run of random groups"},
        // Groups of a set not known (an earlier session's run log).
        JudgeCase{"GroupsOfAnUnknownSet", Score(100, 100, 40, 40), SentMaterial::kGroups, "", {},
                  LessonHold::kNotGroups, "random groups from its set"},
        JudgeCase{"BelowNinety", Score(100, 85, 40, 40), SentMaterial::kGroups, "ab", {}, LessonHold::kAccuracy,
                  "Lesson 2 goes on at 90 % or more; this copy has 85 %."},
        // 90 % of the whole, but the newest character never copied right.
        JudgeCase{"NewestNeverRight", Score(100, 90, 10, 0), SentMaterial::kGroups, "ab", {}, LessonHold::kTooFew,
                  "its new b has come 20 times; so far 10"},
        JudgeCase{"NewestWeakOverTheLastChecks", Score(100, 92, 10, 8), SentMaterial::kGroups, "ab",
                  {Earlier(2, "groups", 12, 8)}, LessonHold::kNewWeak, "b was copied 16 of 22 times (73 %)"},
        // Sendings gathered from the earlier checks of the lesson's groups.
        JudgeCase{"NewestGatheredFromEarlierChecks", Score(100, 95, 10, 10), SentMaterial::kGroups, "ab",
                  {Earlier(2, "groups", 12, 11)}, LessonHold::kNone, ""},
        // ...but not from a file's check, nor another lesson's, nor a line
        // written before the material was kept.
        JudgeCase{"NotFromOtherChecks", Score(100, 95, 10, 10), SentMaterial::kGroups, "ab",
                  {Earlier(2, "file", 30, 30), Earlier(3, "groups", 30, 30), Earlier(2, "", 30, 30)},
                  LessonHold::kTooFew, "so far 10"},
        JudgeCase{"AnotherSet", Score(100, 100, 40, 40), SentMaterial::kGroups, "xyz", {}, LessonHold::kNotGroups,
                  "random groups from its set"}),
    [](const ::testing::TestParamInfo<JudgeCase>& p) { return std::string(p.param.name); });

TEST(LessonJudgementOfLastLesson, HasNothingToOffer) {
  std::string all(LessonOrder);
  LessonVerdict v = JudgeLesson(Score(100, 100, 0, 0), SentMaterial::kGroups, all, all, {});
  EXPECT_EQ(static_cast<int>(v.hold), static_cast<int>(LessonHold::kNoLesson));
  EXPECT_EQ(HoldLine(v, 100), "");
}

TEST(PlaceFile, ReadsWhatItWritesAndRefusesADamagedOne) {
  LearnerPlace p;
  p.lesson = 7;
  p.cpm = 100;
  p.spacing = 3;
  p.date = "2027-01-02";
  p.time = "07:31";
  LearnerPlace back = ParsePlace(FormatPlace(p));
  ASSERT_TRUE(back.known);
  EXPECT_EQ(back.lesson, 7);
  EXPECT_EQ(back.set, "abstgjn");
  EXPECT_EQ(back.cpm, 100);
  EXPECT_EQ(back.spacing, 3);
  EXPECT_EQ(back.date + " " + back.time, "2027-01-02 07:31");
  for (const char* damaged : {"lesson 41\ncpm 100\nspacing 3\ntaken 2027-01-02 07:31\n",
                              "lesson 3\ncpm 5\nspacing 3\ntaken 2027-01-02 07:31\n",
                              "lesson 3\ncpm 100\ntaken 2027-01-02 07:31\n", "lesson 3\ncpm 100\nspacing 3\n", ""}) {
    EXPECT_FALSE(ParsePlace(damaged).known) << damaged;
  }
}

// A learner comes back: the lesson last taken with N, or last checked,
// whichever is later, is named at start-up and taken up with Alt-U; the
// saved settings file is never written.
struct ComeBackCase {
  const char* name;
  const char* place;    // ZELTRAN.PLC, or "" for none
  const char* checked;  // the last check's date and time in PROGRESS.CSV, or "" for none
  int lesson, cpm, spacing;  // what Alt-U takes up; lesson 0: nothing offered
};

void PrintTo(const ComeBackCase& c, std::ostream* os) { *os << c.name; }

class ComingBack : public ProgramTest, public ::testing::WithParamInterface<ComeBackCase> {};

TEST_P(ComingBack, FindsThePlaceWithOneKey) {
  const ComeBackCase& c = GetParam();
  // Saved with Alt-F10 yesterday: 60 cpm, spacing 0, the standard set.
  Settings = SettingsState{};
  Settings.characterSet = kStandardSet;
  SettingsRecord saved = EncodeSettings(Settings);
  const std::string cfg(reinterpret_cast<const char*>(saved.bytes.data()), saved.size);
  WriteFileBytes(dir_ / "ZELTRAN.CFG", cfg);
  if (c.place[0] != '\0') WriteFileBytes(dir_ / "ZELTRAN.PLC", c.place);
  if (c.checked[0] != '\0') {
    CheckRecord r;
    std::string when = c.checked;
    r.date = when.substr(0, 10);
    r.time = when.substr(11, 5);
    r.cpm = 80;
    r.dotMs = DeriveDotMs(80);
    r.spacing = 2;
    r.lesson = 2;
    r.set = "ab";
    r.sent = r.correct = 10;
    r.chars = {{'a', 5, 5}, {'b', 5, 5}};
    r.material = "groups";
    WriteFileBytes(dir_ / kHistoryFile, std::string(kHistoryHeader) + "\n" + FormatRecord(r) + "\n");
  }
  std::string offer, answer;
  Steps({[] { sim::Type(" "); },
         [&] {
           for (int r = 15; r <= 24; ++r) offer += Cols(r, 3, 44) + "|";
           sim::Extended(scan::kAltU);
         },
         [&] {
           for (int r = 15; r <= 24; ++r) answer += Cols(r, 3, 44) + "|";
           sim::Extended(scan::kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFileBytes(dir_ / "ZELTRAN.CFG"), cfg) << "the saved settings are left as they are";
  if (c.lesson == 0) {
    EXPECT_EQ(offer.find("Alt-U"), std::string::npos) << offer;
    EXPECT_NE(answer.find("Nothing to take up yet"), std::string::npos) << answer;
    EXPECT_EQ(Settings.cpm, 60);
    return;
  }
  std::string expected = "lesson " + std::to_string(c.lesson) + " at " + std::to_string(c.cpm) + " cpm";
  EXPECT_NE(offer.find("Alt-U takes up " + expected), std::string::npos) << offer;
  EXPECT_NE(answer.find("Taken up: " + expected), std::string::npos) << answer;
  EXPECT_EQ(Settings.characterSet, std::string(LessonOrder.substr(0, static_cast<std::size_t>(c.lesson))));
  EXPECT_EQ(Settings.cpm, c.cpm);
  EXPECT_EQ(Settings.spacing, c.spacing);
}

constexpr const char* kTakenLesson3 = "lesson 3\ncpm 100\nspacing 3\ntaken 2027-01-02 07:31\n";

INSTANTIATE_TEST_SUITE_P(
    Places, ComingBack,
    ::testing::Values(ComeBackCase{"TakenWithN", kTakenLesson3, "", 3, 100, 3},
                      ComeBackCase{"OnlyChecked", "", "2027-01-02 07:30", 2, 80, 2},
                      // N pressed on the result of that check: the lesson taken wins.
                      ComeBackCase{"TakenAfterTheCheck", kTakenLesson3, "2027-01-02 07:30", 3, 100, 3},
                      ComeBackCase{"TakenInTheMinuteOfTheCheck", kTakenLesson3, "2027-01-02 07:31", 3, 100, 3},
                      ComeBackCase{"CheckedLater", kTakenLesson3, "2027-01-02 09:00", 2, 80, 2},
                      ComeBackCase{"Nothing", "", "", 0, 0, 0}),
    [](const ::testing::TestParamInfo<ComeBackCase>& p) { return std::string(p.param.name); });

// Alt-D with no group files says how to make one; with files it lists them.
class ListingGroupFiles : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListingGroupFiles, SaysHowToMakeOneWhenThereAreNone) {
  const int files = GetParam();  // -1: no folder at all
  if (files >= 0) fs::create_directory(dir_ / "GROUPS");
  if (files > 0) WriteFileBytes(dir_ / "GROUPS" / "calls", "dl1ab ");
  std::string screen;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(scan::kAltD); },
         [&] {
           for (int r = 1; r <= 25; ++r) screen += sim::ScreenRow(r);
           sim::Extended(scan::kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(screen.find("No group files yet: Alt-S or Alt-F6") != std::string::npos, files <= 0) << screen;
  EXPECT_EQ(screen.find("calls") != std::string::npos, files > 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, ListingGroupFiles, ::testing::Values(-1, 0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param < 0 ? std::string("NoFolder") : p.param == 0 ? std::string("Empty")
                                                                                       : std::string("OneFile");
                         });

}  // namespace
