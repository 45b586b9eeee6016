// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's loop on the real binary: a run of a chosen length ends by
// itself, the copy typed is checked and marked in colour, the next lesson
// is taken with one key, and a later session takes the place up again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/common/lock_holder.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

const fs::path kCatalogue = fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT";

// A beginner's walk: the help's second page names the learner's keys; a
// run of lesson 2 ends by itself; the copy, written without blanks, is
// scored by its characters and marked; the next lesson is taken with N;
// the program ends, and started again (the next day) it names the key
// that takes up lesson 3, which Alt-U does, leaving the settings file the
// learner saved as it was.
TEST(LearningE2E, ABeginnersWalkFromTheFirstRunToTheNextLessonAndBack) {
  std::string tmpl = "/tmp/zeltran-e2e-learn-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(kCatalogue, work / "ZELTRAN.ZLT");
  const std::string saved = FastSettings("ab");
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << saved;
  // 16 groups: lesson 2's newest character, b, comes about 40 times, well
  // over the 20 the next lesson needs.
  std::ofstream(work / "ZELTRAN.OPT") << "run groups 16\n";
  SessionOptions o;
  o.env = {{"TEMP", work.string() + "/"}};

  std::string sent;
  {
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    EXPECT_FALSE(s.Last().Contains("Alt-U")) << "nothing to take up on the first day";
    s.SendKeys({"F1"});
    ASSERT_TRUE(s.WaitForText("PgDn: the learner's keys")) << s.Last().Dump();
    s.SendKeys({"PageDown"});
    ASSERT_TRUE(s.WaitForText("Alt-U     take up where you were")) << s.Last().Dump();
    EXPECT_TRUE(s.Last().Contains("Alt-C     check your copy")) << s.Last().Dump();
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F6"});
    ASSERT_TRUE(s.WaitForText("Your copy, line by line", 90s)) << s.Last().Dump();
    sent = ReadBytes(work / "zeltran.$$$");
    ASSERT_EQ(sent.size(), 16u * 6) << sent;
    // Copied without a blank, the second group's third character taken
    // for the other one.
    std::string copy;
    for (char c : sent)
      if (c != ' ') copy.push_back(c);
    copy[7] = copy[7] == 'a' ? 'b' : 'a';
    s.SendText(copy);
    s.SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(s.WaitForText("Check of the copy")) << s.Last().Dump();
    ColourScreen result = s.CaptureColours();
    EXPECT_TRUE(result.text.Contains("79 of 80 right: 99 % (1 wrong, 0 missed).")) << result.text.Dump();
    EXPECT_TRUE(result.text.Contains("Lesson 2 mastered: N takes up lesson 3, which adds s.")) << result.text.Dump();
    // Row 5 the sent groups, row 6 the copy cut as they were sent: the
    // wrong character on red.
    std::string second = sent.substr(6, 5);
    second[2] = copy[7];
    EXPECT_EQ(result.text.Text(6, 2, 11), sent.substr(0, 5) + " " + second);
    EXPECT_EQ(result.At(10, 6).bg, kPc256[4]);
    EXPECT_NE(result.At(9, 6).bg, kPc256[4]);
    s.SendText("n");
    ASSERT_TRUE(s.WaitForText("Lesson 3: abs.")) << s.Last().Dump();
    s.SendKeys({"M-p"});
    ASSERT_TRUE(s.WaitForText("Progress")) << s.Last().Dump();
    EXPECT_TRUE(s.Last().Contains("PROGRESS.CSV, checks: 1")) << s.Last().Dump();
    EXPECT_TRUE(s.Last().Contains("Any key: back.")) << "already at the lesson taken: " << s.Last().Dump();
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F10"});
    EXPECT_EQ(s.WaitExit(), 0);
  }
  {
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Alt-U takes up lesson 3 at 250 cpm")) << s.Last().Dump();
    s.SendKeys({"M-u"});
    ASSERT_TRUE(s.WaitForText("Taken up: lesson 3 at 250 cpm")) << s.Last().Dump();
    // The status panel shows the lesson's set.
    EXPECT_EQ(s.Last().Text(21, 54, 4), "abs ") << s.Last().Dump();
    s.SendKeys({"F10"});
    EXPECT_EQ(s.WaitExit(), 0);
  }
  EXPECT_EQ(ReadBytes(work / "ZELTRAN.CFG"), saved) << "the settings saved with Alt-F10 are left as they were";
  std::string history = ReadBytes(work / "PROGRESS.CSV");
  EXPECT_NE(history.find(",250,48.0,42.9,0,2,\"ab\",80,79,99,"), std::string::npos) << history;
  EXPECT_NE(history.find(",clean,groups\n"), std::string::npos) << history;
  EXPECT_NE(ReadBytes(work / "ZELTRAN.PLC").find("lesson 3\n"), std::string::npos);
  std::error_code ec;
  fs::remove_all(work, ec);
}

// Another program holds PROGRESS.CSV locked: the check says it waits, and
// on the real terminal Escape ends the wait (the scored result comes with
// the line that it was not recorded) and Ctrl-C the program, at once.
struct HeldHistory {
  const char* name;
  const char* key;
};

void PrintTo(const HeldHistory& c, std::ostream* os) { *os << c.name; }

class HeldHistoryE2E : public ::testing::TestWithParam<HeldHistory> {};

TEST_P(HeldHistoryE2E, TheWaitForItEndsOnTheKey) {
  const bool escape = std::string(GetParam().key) == "Escape";
  std::string tmpl = "/tmp/zeltran-e2e-held-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(kCatalogue, work / "ZELTRAN.ZLT");
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << FastSettings("ab");
  std::ofstream(work / "ZELTRAN.OPT") << "run groups 1\n";
  const std::string header = "date,time,cpm,wpm,effective wpm,spacing,lesson,set,sent,correct,accuracy %,characters\n";
  std::ofstream(work / "PROGRESS.CSV", std::ios::binary) << header;
  {
    testenv::LockHolder holder((work / "PROGRESS.CSV").string(), 60000);
    ASSERT_TRUE(holder.Held());
    SessionOptions o;
    o.env = {{"TEMP", work.string() + "/"}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F6"});
    ASSERT_TRUE(s.WaitForText("Your copy, line by line")) << s.Last().Dump();
    std::string sent = ReadBytes(work / "zeltran.$$$");
    ASSERT_EQ(sent.size(), 6u) << sent;
    s.SendText(sent.substr(0, 5));
    s.SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(s.WaitForText("History in use: waiting 5 s (Esc: skip).")) << s.Last().Dump();
    s.SendKeys({GetParam().key});
    if (escape) {
      ASSERT_TRUE(s.WaitForText("Check of the copy")) << s.Last().Dump();
      EXPECT_TRUE(s.Last().Contains("5 of 5 right: 100 %")) << s.Last().Dump();
      EXPECT_TRUE(s.Last().Contains("History in use by another program: this check was not recorded."))
          << s.Last().Dump();
      s.SendText("q");
      ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
      s.SendKeys({"F10"});
    }
    std::optional<int> code = s.WaitExit();
    ASSERT_TRUE(code.has_value()) << s.Last().Dump();
    EXPECT_EQ(*code, escape ? 0 : 255);
  }
  EXPECT_EQ(ReadBytes(work / "PROGRESS.CSV"), header);
  std::error_code ec;
  fs::remove_all(work, ec);
}

INSTANTIATE_TEST_SUITE_P(, HeldHistoryE2E,
                         ::testing::Values(HeldHistory{"Escape", "Escape"}, HeldHistory{"CtrlC", "C-c"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
