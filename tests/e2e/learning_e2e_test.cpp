// The learner's loop on the real binary: a run of a chosen length ends by
// itself, the copy typed is checked and marked in colour, the next lesson
// is taken with one key, and the progress screen and PROGRESS.CSV show it.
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

TEST(LearningE2E, ARunEndsByItselfTheCopyIsCheckedAndTheNextLessonTaken) {
  std::string tmpl = "/tmp/zeltran-e2e-learn-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(kCatalogue, work / "ZELTRAN.ZLT");
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << FastSettings("ab");
  std::ofstream(work / "ZELTRAN.OPT") << "run groups 2\n";

  {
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
    ASSERT_EQ(sent.size(), 12u) << sent;
    // The learner copied the first group right and took the second group's
    // third character for the other one.
    std::string second = sent.substr(6, 5);
    second[2] = second[2] == 'a' ? 'b' : 'a';
    s.SendText(sent.substr(0, 5));
    s.SendKeys({"Enter"});
    s.SendText(second);
    s.SendKeys({"Enter", "Enter"});
    ASSERT_TRUE(s.WaitForText("Check of the copy")) << s.Last().Dump();
    ColourScreen result = s.CaptureColours();
    EXPECT_TRUE(result.text.Contains("9 of 10 characters right (90 %): 1 wrong, 0 missed, 0 extra."))
        << result.text.Dump();
    EXPECT_TRUE(result.text.Contains("Lesson 2 mastered: N takes up lesson 3, which adds s.")) << result.text.Dump();
    // Row 5 the sent groups, row 6 the copy: the wrong character on red.
    EXPECT_EQ(result.text.Text(6, 2, 11), sent.substr(0, 5) + " " + second);
    EXPECT_EQ(result.At(10, 6).bg, kPc256[4]);
    EXPECT_NE(result.At(9, 6).bg, kPc256[4]);
    s.SendText("n");
    ASSERT_TRUE(s.WaitForText("Lesson 3: abs.")) << s.Last().Dump();
    s.SendKeys({"M-p"});
    ASSERT_TRUE(s.WaitForText("Progress")) << s.Last().Dump();
    EXPECT_TRUE(s.Last().Contains("PROGRESS.CSV, checks: 1")) << s.Last().Dump();
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText("Press F1")) << s.Last().Dump();
    s.SendKeys({"F10"});
    EXPECT_EQ(s.WaitExit(), 0);
  }
  std::string history = ReadBytes(work / "PROGRESS.CSV");
  EXPECT_NE(history.find(",250,48.0,42.9,0,2,\"ab\",10,9,90,"), std::string::npos) << history;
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
      EXPECT_TRUE(s.Last().Contains("5 of 5 characters right (100 %)")) << s.Last().Dump();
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
