// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing the settings and group files: what stands at the name and is
// not a plain file of this user's (a link, a FIFO, a read-only file), and
// what a killed save leaves behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "platform/files.h"
#include "platform/scan_codes.h"
#include "program_fixture.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

using scan::kF5;
using scan::kF10;
using scan::kAltF10;

mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

// Sets a file's times back, as an old file's are.
void Age(const fs::path& p, int seconds) {
  timespec t[2];
  t[0].tv_sec = t[1].tv_sec = std::time(nullptr) - seconds;
  t[0].tv_nsec = t[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class ReplaceFileTest : public ScratchFolder {};

TEST_F(ReplaceFileTest, ALinkIsFollowedAndTheFileItLeadsToIsReplaced) {
  fs::create_directory(dir_ / "real");
  struct Case {
    const char* name;    // the link written to
    const char* target;  // the file that must get the data
  };
  WriteFileBytes(dir_ / "real" / "a.cfg", "old a");
  WriteFileBytes(dir_ / "real" / "b.cfg", "old b");
  WriteFileBytes(dir_ / "real" / "c.cfg", "old c");
  fs::create_symlink("real/a.cfg", dir_ / "relative");
  fs::create_symlink(dir_ / "real" / "b.cfg", dir_ / "absolute");
  fs::create_symlink("c.cfg", dir_ / "real" / "inner");  // relative to its own folder
  fs::create_symlink("real/inner", dir_ / "chain");
  fs::create_symlink("real/new.cfg", dir_ / "dangling");
  const Case cases[] = {{"relative", "real/a.cfg"},
                        {"absolute", "real/b.cfg"},
                        {"chain", "real/c.cfg"},
                        {"dangling", "real/new.cfg"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::ReplaceFile(c.name, std::string("new ") + c.name)) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir_ / c.name)) << c.name;
    EXPECT_EQ(ReadFileBytes(dir_ / c.target), std::string("new ") + c.name) << c.name;
  }
  // A write that fails (the disk fills after two bytes) leaves the target
  // as it was.
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit small = oldLimit;
  small.rlim_cur = 2;
  std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool replaced = plat::ReplaceFile("relative", "far more than two bytes");
  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(replaced);
  EXPECT_TRUE(fs::is_symlink(dir_ / "relative"));
  EXPECT_EQ(ReadFileBytes(dir_ / "real" / "a.cfg"), "new relative");
  for (const auto& e : fs::directory_iterator(dir_ / "real"))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(ReplaceFileTest, WhatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("fifo", dir_ / "to-fifo");
  fs::create_symlink("folder", dir_ / "to-folder");
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  fs::create_symlink("missing/x.cfg", dir_ / "to-missing-folder");
  for (const char* name : {"fifo", "folder", "to-fifo", "to-folder", "loop-a", "to-missing-folder"})
    EXPECT_FALSE(plat::ReplaceFile(name, "data")) << name;
  EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "to-fifo"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop-a"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(ReplaceFileTest, TheReplacedFileKeepsItsPermissions) {
  const mode_t modes[] = {0600, 0640, 0664};
  for (mode_t m : modes) {
    fs::path p = dir_ / ("f" + std::to_string(m));
    WriteFileBytes(p, "old");
    ASSERT_EQ(::chmod(p.c_str(), m), 0);
    ASSERT_TRUE(plat::ReplaceFile(p.filename(), "new"));
    EXPECT_EQ(ReadFileBytes(p), "new");
    EXPECT_EQ(ModeOf(p) & 0777, m);
  }
  // A new file gets the permissions of any new file.
  mode_t mask = ::umask(022);
  ASSERT_TRUE(plat::ReplaceFile("fresh", "x"));
  ::umask(mask);
  EXPECT_EQ(ModeOf(dir_ / "fresh") & 0777, 0644u);
}

TEST_F(ReplaceFileTest, LeftoversOfKilledSavesAreRemovedAndNothingElse) {
  // What a save killed before its rename leaves: the name, ".tmp-" and six
  // letters or digits.  Only old ones that no save holds are leftovers.
  const char* leftovers[] = {"ZELTRAN.CFG.tmp-Ab3xYz", "ZELTRAN.CFG.tmp-000000"};
  const char* kept[] = {"ZELTRAN.CFG.tmp-abc", "ZELTRAN.CFG.tmp-abcdefg", "OTHER.CFG.tmp-Ab3xYz",
                        "ZELTRAN.CFG.tmp-ab.def", "ZELTRAN.CFG.tmp-fresh1", "ZELTRAN.CFG.tmp-held00"};
  for (const char* n : leftovers) {
    WriteFileBytes(dir_ / n, "part");
    Age(dir_ / n, 3600);
  }
  for (const char* n : kept) {
    WriteFileBytes(dir_ / n, "keep");
    if (std::string(n) != "ZELTRAN.CFG.tmp-fresh1") Age(dir_ / n, 3600);
  }
  // Another copy's save in progress holds its file.
  int held = ::open((dir_ / "ZELTRAN.CFG.tmp-held00").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A link under such a name is not a file of the program's own.
  fs::create_symlink("OTHER.CFG.tmp-Ab3xYz", dir_ / "ZELTRAN.CFG.tmp-link00");
  Age(dir_ / "ZELTRAN.CFG.tmp-link00", 3600);

  ASSERT_TRUE(plat::ReplaceFile("ZELTRAN.CFG", "settings"));
  ::close(held);
  EXPECT_EQ(ReadFileBytes(dir_ / "ZELTRAN.CFG"), "settings");
  for (const char* n : leftovers) EXPECT_FALSE(fs::exists(dir_ / n)) << n;
  for (const char* n : kept) EXPECT_EQ(ReadFileBytes(dir_ / n), "keep") << n;
  EXPECT_TRUE(fs::is_symlink(dir_ / "ZELTRAN.CFG.tmp-link00"));
}

// Alt-F10 run by an ordinary user (the tests may run as root, who may write
// any file): a file the user could not open for writing is not replaced.
class SaveAsUserTest : public ProgramTest {};

TEST_F(SaveAsUserTest, ARefusedFileIsReportedWithMessage56AndKept) {
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), kNobody, kNobody), 0);
  }
  struct Case {
    const char* name;
    mode_t mode;
    bool replaced;
  };
  const Case cases[] = {{"readonly.cfg", 0444, false}, {"own.cfg", 0644, true}, {"new.cfg", 0, true}};
  for (const Case& c : cases) {
    if (c.mode == 0) continue;
    WriteFileBytes(dir_ / c.name, "old");
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown((dir_ / c.name).c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod((dir_ / c.name).c_str(), c.mode), 0);
  }
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(77);
    if (::geteuid() == 0) ::_exit(77);
    // Each save's answer: the pane's text after it, F5 clearing it for the
    // next one.
    std::vector<std::string> panes;
    auto takePane = [&] {
      std::string pane;
      for (int r = 15; r <= 24; ++r) pane += Cols(r, 3, 44) + "|";
      panes.push_back(pane);
    };
    std::vector<std::function<void()>> steps{[] { sim::Type("x"); }};
    for (const Case& c : cases) {
      steps.push_back([] { sim::Extended(kAltF10); });
      steps.push_back([&c] { sim::Type(std::string(c.name) + "\r"); });
      steps.push_back([&] {
        takePane();
        sim::Extended(kF5);
      });
    }
    steps.push_back([] { sim::Extended(kF10); });
    Steps(steps);
    int bad = 0;
    if (Run() != 0) bad |= 1;
    for (std::size_t i = 0; i < panes.size(); ++i) {
      bool refused = panes[i].find("<56>") != std::string::npos;
      bool ok = panes[i].find("OK.") != std::string::npos;
      if (refused == cases[i].replaced || ok != cases[i].replaced) bad |= 2 << i;
    }
    ::_exit(bad);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as a user other than root here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: exit code; 2, 4, 8: the answer to the first, second or third save";
  for (const Case& c : cases) {
    std::string now = ReadFileBytes(dir_ / c.name);
    if (c.replaced) {
      EXPECT_EQ(now.size(), 51u) << c.name;
    } else {
      EXPECT_EQ(now, "old") << c.name;
      EXPECT_EQ(ModeOf(dir_ / c.name) & 0777, c.mode) << c.name;
    }
  }
}

}  // namespace
