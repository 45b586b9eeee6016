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

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

class CoachCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-coach-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Put(const std::string& name, const std::string& data) { std::ofstream(dir_ / name, std::ios::binary) << data; }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // No terminal, standard input from /dev/null, the devices pointed at
  // places that would show any use.
  Outcome Run(std::vector<std::string> args) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
      ::setsid();
      ::unsetenv("TERM");
      ::setenv("ZELTRAN_AUDIO", ("wav:" + (dir_ / "sound.wav").string()).c_str(), 1);
      ::setenv("ZELTRAN_COM2", (dir_ / "com2").c_str(), 1);
      ::setenv("ZELTRAN_GAMEPORT", (dir_ / "js0").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(ZELTRAN_BINARY), const_cast<char*>("--coach")};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(ZELTRAN_BINARY, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = Slurp(dir_ / "out");
    o.err = Slurp(dir_ / "err");
    return o;
  }
  fs::path dir_;
};

// "AN" at 60 ms a dot, keyed with the gap between the letters too short.
const char kRunTogether[] =
    "# AN, the letters run together\n"
    "0 1\n60 0\n120 1\n300 0\n"   // A
    "372 1\n552 0\n612 1\n672 0\n";  // N, 1.2 dots after A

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
  const char* file;
  int code;
  const char* says;
};

void PrintTo(const BadCoachCall& c, std::ostream* os) { *os << c.name; }

class CoachCommandErrors : public CoachCommand, public ::testing::WithParamInterface<BadCoachCall> {};

TEST_P(CoachCommandErrors, SayWhatIsWrongWithACode) {
  const BadCoachCall& c = GetParam();
  Put("edges", c.file);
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
