// SPDX-License-Identifier: GPL-3.0-or-later
// The copy check and the history from the command line: the real binary,
// no terminal, standard input closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/lock_holder.h"
#include "tests/common/no_terminal.h"

namespace fs = std::filesystem;

namespace {

using testenv::Outcome;
using testenv::Slurp;

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/zeltran-cli-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file if it exists, and keeps NUL bytes because the string's length decides
  // how much is written.
  void Put(const std::string& name, const std::string& data) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << data;
  }

  // Runs the binary in the scratch folder with no terminal at all: no TERM,
  // standard input from /dev/null, output to files; devices pointed at
  // places that would show any use.
  Outcome Run(std::vector<std::string> args) { return testenv::RunWithoutTerminal(ZELTRAN_BINARY, dir_, std::move(args)); }
  fs::path dir_;
};

TEST_F(CommandLine, CheckPrintsTheScoredAlignmentAndOpensNoDevice) {
  Put("sent", "abcde fghij klmno ");
  Put("copy", "abcde fgxij\nklno\n");
  Outcome o = Run({"--check", "sent", "copy"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "sent  abcde fghij klmno\n"
            "copy  abcde fgxij kl-no\n"
            "              x     -  \n"
            "13 of 15 right: 87 % (1 wrong, 1 missed).\n"
            "Most often wrong: h copied as x (1), m missed (1).\n");
  EXPECT_FALSE(fs::exists(dir_ / "sound.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "com2"));
  EXPECT_FALSE(fs::exists(dir_ / "PROGRESS.CSV"));
}

// A copy typed in a Linux editor is UTF-8; the run log is code page 437.
TEST_F(CommandLine, AUtf8CopyMatchesCp437Sent) {
  Put("sent", "\x84\xA4\x91 ");
  Put("copy", "\xC3\xA4\xC3\xB1\xC3\xA6\n");
  Outcome o = Run({"--check", "sent", "copy"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("3 of 3 right: 100 % (0 wrong, 0 missed)."), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("sent  \xC3\xA4\xC3\xB1\xC3\xA6"), std::string::npos) << o.out;
}

// The per cent counts an extra character against the copy: the line says
// there was one, or 14 of 15 right would read as 88 %.
TEST_F(CommandLine, TheScoreLineNamesExtraCharacters) {
  Put("sent", "abcde fghij klmno ");
  Put("copy", "abcde fgxhij klmno");
  Outcome o = Run({"--check", "sent", "copy"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("\n15 of 15 right, 1 extra: 94 % (0 wrong, 0 missed).\n"), std::string::npos) << o.out;
}

TEST_F(CommandLine, WithASpeedTheCheckIsAddedAndStatsReadIt) {
  Put("sent", "eeett ");
  Put("copy", "eiett");
  // No check has been recorded in the new folder yet, so there is no history to read.
  EXPECT_EQ(Run({"--stats"}).code, 2);
  Outcome o = Run({"--check", "sent", "copy", "--cpm", "100", "--spacing", "2"});
  EXPECT_EQ(o.code, 0) << o.err;
  std::string history = Slurp(dir_ / "PROGRESS.CSV");
  // The second e was copied as i: 4 of 5 right is 80, with e 3 sent and 2 right, t 2 and 2. The
  // match starts at a comma, leaving what precedes it in the line unchecked.
  EXPECT_NE(history.find(",100,19.4,14.2,2,0,\"et\",5,4,80,\"e3/2 t2/2 \""), std::string::npos) << history;
  Put("PROGRESS.CSV", history + "a line that is not a check\n");
  Outcome s = Run({"--stats"});
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(s.out,
            "1 check in PROGRESS.CSV, 1 line passed over (damaged or not a check).\n"
            "char     sent  correct  accuracy\n"
            "e          3        2       67 %\n"
            "t          2        2      100 %\n");
}

// A hand-edited history: lines whose counts no check can reach are passed
// over, and the totals of the rest, far past what an int holds, are exact.
TEST_F(CommandLine, StatsSumHugeCountsExactlyAndPassOverImpossibleOnes) {
  std::string data = "date,time,cpm,wpm,effective wpm,spacing,lesson,set,sent,correct,accuracy %,characters\n";
  const std::string big = "16777216";
  for (int i = 0; i < 200; ++i) {
    data += "2026-12-24,06:45,100,19.4,13.1,3,0,\"ek\"," + big + "," + big + ",100,\"e" + big + "/" + big + " k" + big +
            "/" + std::to_string(16777216 - i % 2) + " \"\n";
  }
  data += "2026-12-24,06:45,100,19.4,13.1,3,0,\"e\",1,1,100,\"e2147483647/2147483647 \"\n";
  Put("PROGRESS.CSV", data);
  Outcome s = Run({"--stats"});
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(s.out,
            "200 checks in PROGRESS.CSV, 1 line passed over (damaged or not a check).\n"
            "char     sent  correct  accuracy\n"
            "k   3355443200 3355443100      100 %\n"
            "e   3355443200 3355443200      100 %\n");
}

// Another program holds PROGRESS.CSV's lock: the check is scored and
// printed, the wait for the lock is bounded, and the check is recorded
// only if the lock is let go in time.
struct HeldHistory {
  const char* name;
  int holdMs;  // the other program lets go by itself then
  int code;
  const char* says;
  std::size_t records;
};

void PrintTo(const HeldHistory& c, std::ostream* os) { *os << c.name; }

class CommandLineHeldHistory : public CommandLine, public ::testing::WithParamInterface<HeldHistory> {};

TEST_P(CommandLineHeldHistory, TheCheckWaitsABoundedTimeAndSaysSo) {
  const HeldHistory& c = GetParam();
  Put("sent", "eeett ");
  Put("copy", "eiett");
  const std::string header = "date,time,cpm,wpm,effective wpm,spacing,lesson,set,sent,correct,accuracy %,characters\n";
  Put("PROGRESS.CSV", header);
  testenv::LockHolder holder((dir_ / "PROGRESS.CSV").string(), c.holdMs);
  ASSERT_TRUE(holder.Held());
  Outcome o = Run({"--check", "sent", "copy", "--cpm", "100"});
  holder.LetGo();
  EXPECT_EQ(o.code, c.code) << o.err;
  EXPECT_NE(o.out.find("4 of 5 right: 80 %"), std::string::npos) << o.out;
  EXPECT_NE((o.out + o.err).find(c.says), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.err.find("zeltran: PROGRESS.CSV is in use by another program: waiting up to 5 s\n"), std::string::npos)
      << o.err;
  std::string history = Slurp(dir_ / "PROGRESS.CSV");
  EXPECT_EQ(static_cast<std::size_t>(std::count(history.begin(), history.end(), '\n')), 1 + c.records) << history;
}

INSTANTIATE_TEST_SUITE_P(
    , CommandLineHeldHistory,
    ::testing::Values(HeldHistory{"HeldLongerThanTheWait", 30000, 4,
                                  "zeltran: history in use by another program: this check was not recorded\n", 0},
                      HeldHistory{"LetGoWithinTheWait", 1000, 0, "Added to PROGRESS.CSV.", 1}),
    [](const ::testing::TestParamInfo<HeldHistory>& p) { return std::string(p.param.name); });

// The lesson of a check: named, or that of a key whose characters are a
// lesson's set; any other key is a file of the learner's.
TEST_F(CommandLine, TheLessonOfTheKeyIsRecorded) {
  struct Case {
    const char* key;
    std::vector<std::string> more;
    const char* recorded;  // lesson, set, and the line's end
  };
  const Case cases[] = {
      {"abstg gtsba ", {}, ",5,\"abstg\","},
      {"abstg gtsba ", {"--lesson", "6"}, ",6,\"abstgj\","},
      {"abstx ", {}, ",0,\"abstx\","},
      {"bstgb ", {}, ",0,\"bgst\","},  // no a: no lesson's set
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "PROGRESS.CSV");
    Put("sent", c.key);
    Put("copy", c.key);
    std::vector<std::string> args{"--check", "sent", "copy", "--cpm", "60"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 0) << o.err;
    std::string history = Slurp(dir_ / "PROGRESS.CSV");
    EXPECT_NE(history.find(c.recorded), std::string::npos) << c.key << "\n" << history;
    bool lesson = std::string(c.recorded).substr(0, 3) != ",0,";
    EXPECT_NE(history.find(lesson ? ",clean,groups\n" : ",clean,file\n"), std::string::npos) << history;
  }
  // A lesson named that the key is not of.
  Put("sent", "abstg ");
  Outcome o = Run({"--check", "sent", "sent", "--cpm", "60", "--lesson", "3"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("not a key of lesson 3: it holds t"), std::string::npos) << o.err;
}

// Checks of runs heard in band conditions: after the whole table, one for
// each condition, the clean ones first; a line of the older format is clean.
TEST_F(CommandLine, StatsGiveTheTableForEachCondition) {
  const std::string head = "date,time,cpm,wpm,effective wpm,spacing,lesson,set,sent,correct,accuracy %,characters,conditions\n";
  Put("PROGRESS.CSV", head +
                          "2027-01-01,07:00,100,19.4,14.2,2,0,\"et\",5,5,100,\"e3/3 t2/2 \",weakdx\n"
                          "2027-01-01,07:10,100,19.4,14.2,2,0,\"et\",4,2,50,\"e2/1 t2/1 \",weakdx\n"
                          "2027-01-01,08:00,100,19.4,14.2,2,0,\"et\",4,4,100,\"e2/2 t2/2 \"\n"
                          "2027-01-02,08:00,100,19.4,14.2,2,0,\"et\",2,1,50,\"e1/1 t1/0 \",contest\n");
  Outcome s = Run({"--stats"});
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(s.out,
            "4 checks in PROGRESS.CSV.\n"
            "char     sent  correct  accuracy\n"
            "t          7        5       71 %\n"
            "e          8        7       88 %\n"
            "\n"
            "In clean conditions: 1 check, 100 %.\n"
            "char     sent  correct  accuracy\n"
            "e          2        2      100 %\n"
            "t          2        2      100 %\n"
            "\n"
            "In weakdx conditions: 2 checks, 78 %.\n"
            "char     sent  correct  accuracy\n"
            "t          4        3       75 %\n"
            "e          5        4       80 %\n"
            "\n"
            "In contest conditions: 1 check, 50 %.\n"
            "char     sent  correct  accuracy\n"
            "t          1        0        0 %\n"
            "e          1        1      100 %\n");
}

struct BadCall {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* says;
};

class CommandLineErrors : public CommandLine, public ::testing::WithParamInterface<BadCall> {};

TEST_P(CommandLineErrors, SayWhatIsWrongWithACode) {
  Put("sent", "abcde ");
  Put("binary", std::string("ab\0cd", 5));
  Put("blank", " \n\t\n");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  Outcome o = Run(GetParam().args);
  EXPECT_EQ(o.code, GetParam().code) << o.err;
  EXPECT_NE(o.err.find(GetParam().says), std::string::npos) << o.err;
  EXPECT_TRUE(o.out.empty()) << o.out;
}

void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Calls, CommandLineErrors,
    ::testing::Values(BadCall{"NoCopy", {"--check", "sent"}, 1, "Usage: zeltran --check"},
                      BadCall{"Missing", {"--check", "sent", "nothing"}, 2, "cannot read nothing"},
                      BadCall{"Fifo", {"--check", "sent", "fifo"}, 2, "not a regular file"},
                      BadCall{"Folder", {"--check", "folder", "sent"}, 2, "cannot read folder"},
                      BadCall{"Binary", {"--check", "sent", "binary"}, 3, "not a text file"},
                      // Nothing copied is no check, as on the screen: no 0 %
                      // and nothing added, even with a speed given.
                      BadCall{"EmptyCopy", {"--check", "sent", "blank", "--cpm", "100"}, 5, "No copy checked"},
                      BadCall{"SlowSpeed", {"--check", "sent", "sent", "--cpm", "5"}, 1, "--cpm 10..250"},
                      BadCall{"StatsArgument", {"--stats", "x"}, 1, "Usage: zeltran --stats"}),
    [](const ::testing::TestParamInfo<BadCall>& p) { return std::string(p.param.name); });

}  // namespace
