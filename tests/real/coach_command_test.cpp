// SPDX-License-Identifier: GPL-3.0-or-later
// zeltran --coach: the real binary grading files of key edges, with no
// terminal and no device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/no_terminal.h"

namespace fs = std::filesystem;

namespace {

using testenv::Outcome;
using testenv::Slurp;

// Runs the zeltran binary in a fresh scratch folder for each test and compares its exit code,
// standard output and standard error with what is expected. A test writes its edge file with Put
// before it calls Run, which puts --coach ahead of the arguments given. The table of failing calls
// goes through the same fixture, one process for each row.
class CoachCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-coach-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary, so the file is flushed and closed when this statement ends, before
  // Run starts the program.
  void Put(const std::string& name, const std::string& data) { std::ofstream(dir_ / name, std::ios::binary) << data; }
  // No terminal, standard input from /dev/null, the devices pointed at
  // places that would show any use.
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--coach");
    return testenv::RunWithoutTerminal(ZELTRAN_BINARY, dir_, std::move(args));
  }
  fs::path dir_;
};

// "AN" at 60 ms a dot, keyed with the gap between the letters too short.
const char kRunTogether[] =
    "# AN, the letters run together\n"
    "0 1\n60 0\n120 1\n300 0\n"   // A
    "372 1\n552 0\n612 1\n672 0\n";  // N, 1.2 dots after A

// A's dash ends at 300 ms and N's dash starts at 372, a gap of 72 / 60 = 1.2 dots where 3 are due.
// Dot-dash and dash-dot therefore join into dot-dash-dash-dot, which is P.
TEST_F(CoachCommand, PrintsWhatItReadTheErrorsAndTheFiguresOnePerLine) {
  Put("an.txt", kRunTogether);
  Outcome o = Run({"an.txt", "--expect", "an"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out,
            "asked  AN\n"
            "read   P\n"
            "gap of 1.2 dots between A and N: read as P\n"
            "speed 20.0 wpm (104 cpm)\n"
            "dash/dot ratio 3.00\n"
            "element gap 1.00 dots, spread 0 %\n"
            "character gap 1.20 dots, spread 0 %\n"
            "word gap: none keyed\n"
            "score 0 (characters read right 0 %, timing 91 %)\n"
            "gaps between characters too short: letters run together (3 dots ideal)\n");
  EXPECT_TRUE(o.err.empty()) << o.err;
  EXPECT_FALSE(fs::exists(dir_ / "sound.wav"));
  EXPECT_FALSE(fs::exists(dir_ / "com2"));
  // Without a text, only what was read and the timing.
  o = Run({"an.txt"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "read   P");
}

struct BadCoachCall {
  const char* name;
  std::vector<std::string> args;
  // Written as "edges" for every row, even where the arguments name another file or none.
  const char* file;
  int code;
  const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadCoachCall.
void PrintTo(const BadCoachCall& c, std::ostream* os) { *os << c.name; }

class CoachCommandErrors : public CoachCommand, public ::testing::WithParamInterface<BadCoachCall> {};

TEST_P(CoachCommandErrors, SayWhatIsWrongWithACode) {
  const BadCoachCall& c = GetParam();
  Put("edges", c.file);
  // Nothing opens this FIFO for writing, so a plain blocking open for reading would hang the
  // program instead of giving code 2.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  Outcome o = Run(c.args);
  EXPECT_EQ(o.code, c.code) << o.err;
  EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  EXPECT_TRUE(o.out.empty()) << o.out;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CoachCommandErrors,
    ::testing::Values(BadCoachCall{"NoFile", {}, "", 1, "Usage: zeltran --coach"},
                      BadCoachCall{"ExpectWithoutText", {"edges", "--expect"}, "", 1, "Usage"},
                      BadCoachCall{"UnknownOption", {"edges", "--fast"}, "", 1, "Usage"},
                      BadCoachCall{"Missing", {"absent"}, "", 2, "Cannot read the edge file absent"},
                      BadCoachCall{"AFifoIsNotWaitedOn", {"fifo"}, "", 2, "Cannot read the edge file fifo"},
                      BadCoachCall{"NotAnEdge", {"edges"}, "0 1\n60 down\n", 3, "edges, line 2: not an edge"},
                      BadCoachCall{"TimeGoesBack", {"edges"}, "0 1\n60 0\n30 1\n", 3, "edges, line 3: the time goes back"},
                      BadCoachCall{"TwoDowns", {"edges"}, "# x\n0 1\n60 1\n", 3, "edges, line 3: two key-down"},
                      BadCoachCall{"NoWholeElement", {"edges"}, "# only a press\n0 1\n", 3, "holds no whole element"}),
    [](const ::testing::TestParamInfo<BadCoachCall>& i) { return std::string(i.param.name); });

}  // namespace
