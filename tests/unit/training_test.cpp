// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/catalogue.h"
#include "core/settings.h"
#include "morse/sound_card.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "program_fixture.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/group_files.h"
#include "training/playback.h"
#include "training/random_groups.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

// The text of the send pane, its twelve rows of 72 columns run together
// with a '|' after each row, trailing blanks dropped.
std::string SendPaneText() {
  std::string s;
  for (int r = 2; r <= 13; ++r) {
    std::string row = sim::ScreenRow(r).substr(2, 72);
    row.erase(row.find_last_not_of(' ') + 1);
    s += row + "|";
  }
  return s;
}

// The characters of the group line being sent (the send pane's row after
// the preamble), for deciding when to press a key.
std::string GroupLine() {
  std::string row = sim::ScreenRow(5).substr(2, 72);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class TrainingTest : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    plat::SetTempFolder(dir_.string() + "/");
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    InitMorseEngine();
    Settings.dotMs = 104;
    PendingCommand = 0;
    PointerEnabled = true;
    RememberedText.clear();
    LastGroupName.clear();
    ResetScreenState();
    SelectColourScheme();
    DrawMainScreen();
    fs::create_directory(dir_ / "GROUPS");
  }
  void TearDown() override {
    sim::OnDelay(nullptr);
    plat::SetTempFolder("");
    ScratchFolder::TearDown();
  }
  std::string RunLog() { return ReadFileBytes(dir_ / "zeltran.$$$"); }
  // Presses a key (an ordinary one) the first time a wait starts while the
  // group line shows n characters.
  void KeyWhenGroupLineHas(std::size_t n, bool duringWordGap = false) {
    sim::OnDelay([this, n, duringWordGap](int ms) {
      if (pressed_) return;
      if (GroupLine().size() == n && (!duringWordGap || ms == 5 * Settings.dotMs)) {
        sim::Type("k");
        pressed_ = true;
      }
    });
  }
  bool pressed_ = false;
};

TEST_F(TrainingTest, AKeyDuringTheFirstVStopsTheRunInThePreamble) {
  sim::KeyAt(50, 'x');
  RandomGroupRun();
  EXPECT_EQ(SendPaneText().substr(0, 4), "||V|");
  ASSERT_TRUE(fs::exists(dir_ / "zeltran.$$$"));
  EXPECT_EQ(RunLog(), "");
  EXPECT_TRUE(plat::KeyPressed());  // the key is left for the command loop
  EXPECT_EQ(plat::ReadKey(), 'x');
  EXPECT_FALSE(PaneState.sendPaneCurrent);
  EXPECT_EQ(plat::PaletteRegister(15), 0xFF);  // visible again
}

TEST_F(TrainingTest, AKeyDuringTheThirdCharacterEndsTheGroupThere) {
  KeyWhenGroupLineHas(2);
  RandomGroupRun();
  std::string log = RunLog();
  ASSERT_EQ(log.size(), 4u) << log;
  EXPECT_EQ(log[3], ' ');
  EXPECT_EQ(GroupLine(), log.substr(0, 3));
  EXPECT_FALSE(plat::KeyPressed());  // read and discarded at the end
}

TEST_F(TrainingTest, AKeyDuringTheClosingSpaceEndsAfterTheWholeGroup) {
  KeyWhenGroupLineHas(5, true);
  RandomGroupRun();
  std::string log = RunLog();
  ASSERT_EQ(log.size(), 6u) << log;
  EXPECT_EQ(log[5], ' ');
}

TEST_F(TrainingTest, ABriefClickCutsTheGroupShortAndTheRunGoesOn) {
  bool clicked = false;
  sim::OnDelay([&](int) {
    std::string line = GroupLine();
    if (!clicked && line.size() == 2) {
      sim::Mouse(2, 40, 5);  // right button, released a moment later
      sim::MouseAt(sim::NowUs() / 1000 + 1, 0, 40, 5);
      clicked = true;
    }
    if (clicked && !pressed_ && line.size() >= 10) {
      sim::Type("k");
      pressed_ = true;
    }
  });
  RandomGroupRun();
  std::string log = RunLog();
  ASSERT_GE(log.size(), 4u + 6u) << log;
  EXPECT_EQ(log[3], ' ') << log;  // the first group was cut after 3
  EXPECT_EQ(log.back(), ' ');
  // size = 6(g - 1) + k + 1 after the cut group of 3 (4 bytes)
  std::size_t rest = log.size() - 4;
  std::size_t g = (rest + 5) / 6;
  std::size_t k = rest - 6 * (g - 1) - 1;
  EXPECT_GE(k, 1u);
  EXPECT_LE(k, 5u);
}

TEST_F(TrainingTest, AHeldClickOnTheTopLeftStopsTheRunAndLeavesF10Pending) {
  sim::OnDelay([&](int) {
    if (!pressed_ && GroupLine().size() == 7) {
      sim::Mouse(1, 0, 0);
      sim::MouseAt(sim::NowUs() / 1000 + 5000, 0, 0, 0);  // held well past the space
      pressed_ = true;
    }
  });
  RandomGroupRun();
  EXPECT_EQ(PendingCommand, 68);
  EXPECT_EQ(ButtonsPressed(), 0);  // the run waited for the release
  std::string log = RunLog();
  EXPECT_EQ(log.size(), 6u + 2u + 1u) << log;  // cut in the second group after two
}

TEST_F(TrainingTest, TheEchoIsHiddenDuringTheRunAndShownOnEveryEnd) {
  std::map<int, int> paletteSeen;
  sim::OnDelay([&](int) {
    paletteSeen[plat::PaletteRegister(15)]++;
    if (!pressed_ && GroupLine().size() == 13) {
      sim::Type("k");
      pressed_ = true;
    }
  });
  RandomGroupRun();
  EXPECT_EQ(paletteSeen.size(), 1u);
  EXPECT_EQ(paletteSeen.begin()->first, 0);
  EXPECT_EQ(plat::PaletteRegister(15), 0xFF);
  // The echo is in colour 15, which the palette showed black.
  EXPECT_EQ(sim::AttrAt(3, 5) & 0x0F, 15);

  // With hiding off the palette is never touched.
  Settings.hideText = false;
  plat::BiosSetPalette(15, 15);
  paletteSeen.clear();
  sim::KeyAt(sim::NowUs() / 1000 + 10, 'x');
  sim::OnDelay([&](int) { paletteSeen[plat::PaletteRegister(15)]++; });
  RandomGroupRun();
  EXPECT_EQ(paletteSeen.size(), 1u);
  EXPECT_EQ(paletteSeen.begin()->first, 15);
}

// Hidden text is hidden in every video mode: the echo is drawn in colour
// 15, which palette register 15 shows black while the run lasts (in the
// monochrome mode as well, whose pane text is otherwise colour 7), and
// what is written after the run is in the pane's own colour again.
class HiddenEcho : public TrainingTest, public ::testing::WithParamInterface<int> {};

TEST_P(HiddenEcho, IsInTheHiddenColourInEveryMode) {
  plat::SetVideoMode(GetParam());
  ResetScreenState();
  SelectColourScheme();
  DrawMainScreen();
  Settings.hideText = true;
  std::map<int, int> paletteSeen;
  sim::OnDelay([&](int) {
    paletteSeen[plat::PaletteRegister(15)]++;
    if (!pressed_ && GroupLine().size() == 8) {
      sim::Type("k");
      pressed_ = true;
    }
  });
  RandomGroupRun();
  EXPECT_EQ(paletteSeen.size(), 1u);
  EXPECT_EQ(paletteSeen.begin()->first, 0);
  for (int col = 3; col <= 10; ++col) EXPECT_EQ(sim::AttrAt(col, 5) & 0x0F, 15) << "column " << col;
  EXPECT_EQ(sim::AttrAt(3, 4) & 0x0F, 15) << "the preamble too";
  EXPECT_EQ(plat::PaletteRegister(15), 0xFF);
  EXPECT_EQ(plat::TextAttr() & 0x0F, ScreenColours.paneText);
}

INSTANTIATE_TEST_SUITE_P(Modes, HiddenEcho, ::testing::Values(2, 3, 7),
                         [](const ::testing::TestParamInfo<int>& p) { return "Mode" + std::to_string(p.param); });

TEST_F(TrainingTest, RunLogSizeFollowsTheGroupsSent) {
  // Stop in the fourth group after its second character: 3 whole groups and
  // one of 2: 6 * 3 + 2 + 1 bytes.
  sim::OnDelay([&](int) {
    std::string line = GroupLine();
    if (!pressed_ && line.size() == 6 * 3 + 2) {
      sim::Type("k");
      pressed_ = true;
    }
  });
  RandomGroupRun();
  std::string log = RunLog();
  EXPECT_EQ(log.size(), 6u * 3 + 2 + 1 + 1) << log;
  EXPECT_EQ(GroupLine(), log.substr(0, log.size() - 1));
}

TEST_F(TrainingTest, NoRepeatRuleForTheStandardSet) {
  RepeatGuard g = NewRepeatGuard();
  std::string s;
  for (int i = 0; i < 5000; ++i) s.push_back(static_cast<char>(NextGroupCharacter(g)));
  EXPECT_NE(s[0], '!');
  EXPECT_NE(s[0], ' ');
  for (std::size_t i = 1; i < s.size(); ++i) ASSERT_NE(s[i], s[i - 1]) << i;
  for (std::size_t i = 2; i < s.size(); ++i) ASSERT_NE(s[i], s[i - 2]) << i;
  for (char c : std::string(kStandardSet)) EXPECT_NE(s.find(c), std::string::npos) << c;
}

TEST_F(TrainingTest, TwoCharacterSetsAreDrawnFreelyAndFollowNoPattern) {
  // Each character of a run from a set of two is drawn on its own: over
  // 20 seeds every one of the 16 possible starts of four comes up, which
  // no period-four rule would allow (it admits only a a b b and its kin).
  Settings.characterSet = "ab";
  std::set<std::string> starts;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    plat::SeedRandom(seed);
    RepeatGuard g = NewRepeatGuard();
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(NextGroupCharacter(g)));
    starts.insert(s);
  }
  EXPECT_EQ(starts.size(), 16u);
}

TEST_F(TrainingTest, ThreePositionsAABDrawADoublyOftenButNeverTwiceInARow) {
  Settings.characterSet = "aab";
  RepeatGuard g = NewRepeatGuard();
  std::string s;
  for (int i = 0; i < 6000; ++i) s.push_back(static_cast<char>(NextGroupCharacter(g)));
  for (std::size_t i = 1; i < s.size(); ++i) ASSERT_NE(s[i], s[i - 1]);
  // Never twice in a row leaves only alternation for two distinct letters.
  EXPECT_EQ(s.substr(0, 4) == "abab" || s.substr(0, 4) == "baba", true);
}

TEST_F(TrainingTest, SetsWithNoAcceptableCharacterDoNotHang) {
  for (const char* set : {"a", "aa", "aaaaaa"}) {
    Settings.characterSet = set;
    RepeatGuard g = NewRepeatGuard();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(NextGroupCharacter(g), 'a');
  }
  Settings.characterSet = "a";
  KeyWhenGroupLineHas(8);
  RandomGroupRun();
  EXPECT_EQ(RunLog(), "aaaaa aaa ");
}

TEST_F(TrainingTest, AnEmptySetSendsNothingAndSaysSo) {
  Settings.characterSet.clear();
  RandomGroupRun();
  EXPECT_TRUE(sim::Tones().empty());
  EXPECT_FALSE(fs::exists(dir_ / "zeltran.$$$"));
  std::string pane;
  for (int r = 15; r <= 24; ++r) pane += sim::ScreenRow(r);
  EXPECT_NE(pane.find("character set is empty"), std::string::npos);
}

TEST_F(TrainingTest, RunLogPathUsesTempAsStored) {
  plat::SetTempFolder("");
  EXPECT_EQ(RunLogPath(), "zeltran.$$$");
  plat::SetTempFolder("/var/tmp/");
  EXPECT_EQ(RunLogPath(), "/var/tmp/zeltran.$$$");
  plat::SetTempFolder("/var/tmp");
  EXPECT_EQ(RunLogPath(), "/var/tmpzeltran.$$$");
}

TEST_F(TrainingTest, ARunLogThatCannotBeCreatedStillSendsAndLeavesNoLog) {
  plat::SetTempFolder(dir_.string() + "/missing/");
  KeyWhenGroupLineHas(3);
  RandomGroupRun();
  EXPECT_FALSE(sim::Tones().empty());
  ReplayRunLog();
  std::string pane = SendPaneText();
  EXPECT_NE(pane.find("<56>"), std::string::npos) << pane;
}

TEST_F(TrainingTest, ReplayPlaysThePreambleAndTheRunExactly) {
  KeyWhenGroupLineHas(8);
  RandomGroupRun();
  std::string log = RunLog();
  ASSERT_EQ(log.size(), 10u);
  sim::OnDelay(nullptr);
  sim::ClearTones();
  DrawMainScreen();
  ReplayRunLog();
  // F5 kept the send pane's cursor: the replay starts where the run ended.
  std::string pane = SendPaneText();
  EXPECT_NE(pane.find("||VVV =|" + log.substr(0, log.size() - 1) + "|"), std::string::npos) << pane;
  EXPECT_EQ(ReadFileBytes(dir_ / "zeltran.$$$"), log);  // playback changes nothing
}

TEST_F(TrainingTest, ReplayOfAnEmptyRunLogSendsThePreambleOnly) {
  WriteFileBytes(dir_ / "zeltran.$$$", "");
  ReplayRunLog();
  EXPECT_EQ(SendPaneText().substr(0, 10), "||VVV =|||");
  EXPECT_EQ(SendPaneText().find("<56>"), std::string::npos);
}

TEST_F(TrainingTest, ReplayWithoutARunLogReportsTheFileAndSendsNothing) {
  ReplayRunLog();
  EXPECT_TRUE(sim::Tones().empty());
  EXPECT_EQ(SendPaneText().substr(0, 7), "||<56>|");
  EXPECT_EQ(plat::PaletteRegister(15), 0xFF);
}

TEST_F(TrainingTest, AKeyDuringThePreambleOfAPlaybackEndsItAndIsDiscarded) {
  WriteFileBytes(dir_ / "zeltran.$$$", "abcde ");
  sim::KeyAt(100, 'x');
  ReplayRunLog();
  EXPECT_EQ(SendPaneText().substr(0, 4), "||V|");
  EXPECT_FALSE(plat::KeyPressed());
}

TEST_F(TrainingTest, PlaybackEchoesEveryByteAndReproducesLines) {
  WriteFileBytes(dir_ / "GROUPS" / "lines.txt", "ab\r\ncd");
  plat::sim::Type("lines.txt\r");
  PlayGroupFile();
  EXPECT_EQ(SendPaneText().substr(0, 15), "||VVV =|ab|cd||");
  EXPECT_EQ(LastGroupName, "lines.txt");
  // An empty answer plays the same file again.
  DrawMainScreen();
  plat::sim::Type("\r");
  PlayGroupFile();
  EXPECT_NE(SendPaneText().find("||VVV =|ab|cd|"), std::string::npos) << SendPaneText();
}

TEST_F(TrainingTest, PlayGroupFileWithNoNameAtAllEndsSilently) {
  plat::sim::Type("\r");
  PlayGroupFile();
  EXPECT_TRUE(sim::Tones().empty());
  EXPECT_EQ(SendPaneText(), std::string(12, '|'));
}

TEST_F(TrainingTest, GenerateGroupFileWritesNGroupsUnderTheRule) {
  plat::sim::Type("three\r3\r");
  GenerateGroupFile();
  std::string f = ReadFileBytes(dir_ / "GROUPS" / "three");
  ASSERT_EQ(f.size(), 18u);
  std::string chars;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (i % 6 == 5) EXPECT_EQ(f[i], ' ');
    else chars.push_back(f[i]);
  }
  EXPECT_NE(chars[0], '!');
  for (std::size_t i = 1; i < chars.size(); ++i) EXPECT_NE(chars[i], chars[i - 1]);
  for (std::size_t i = 2; i < chars.size(); ++i) EXPECT_NE(chars[i], chars[i - 2]);
  EXPECT_TRUE(LastGroupName.empty());
  EXPECT_TRUE(sim::Tones().empty());  // nothing is sent
}

TEST_F(TrainingTest, GenerateGroupFileEdgeCases) {
  // An empty count leaves an empty file and says nothing.
  plat::sim::Type("empty\r\r");
  GenerateGroupFile();
  EXPECT_TRUE(fs::exists(dir_ / "GROUPS" / "empty"));
  EXPECT_EQ(fs::file_size(dir_ / "GROUPS" / "empty"), 0u);
  // An empty name writes nothing at all.
  LastGroupName = "kept";
  auto before = std::distance(fs::directory_iterator(dir_ / "GROUPS"), fs::directory_iterator());
  plat::sim::Type("\r");
  GenerateGroupFile();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "GROUPS"), fs::directory_iterator()), before);
  EXPECT_EQ(LastGroupName, "kept");
  // Without the GROUPS folder the first save makes it.
  fs::remove_all(dir_ / "GROUPS");
  plat::sim::Type("x\r2\r");
  GenerateGroupFile();
  EXPECT_EQ(fs::file_size(dir_ / "GROUPS" / "x"), 12u);
  std::string pane;
  for (int r = 15; r <= 24; ++r) pane += sim::ScreenRow(r);
  EXPECT_EQ(pane.find("<56>"), std::string::npos);
  // Where no folder can be made (a file has the name): message 56.
  fs::remove_all(dir_ / "GROUPS");
  WriteFileBytes(dir_ / "GROUPS", "not a folder");
  plat::sim::Type("x\r2\r");
  GenerateGroupFile();
  pane.clear();
  for (int r = 15; r <= 24; ++r) pane += sim::ScreenRow(r);
  EXPECT_NE(pane.find("<56>"), std::string::npos);
}

TEST_F(TrainingTest, SavingTheRunMakesTheGroupsFolder) {
  fs::remove_all(dir_ / "GROUPS");
  KeyWhenGroupLineHas(8);
  RandomGroupRun();
  plat::sim::Type("first\r");
  SaveRunLog();
  EXPECT_EQ(ReadFileBytes(dir_ / "GROUPS" / "first"), RunLog());
}

TEST_F(TrainingTest, SaveRunLogCopiesTheRunByteForByte) {
  KeyWhenGroupLineHas(2 + 6);  // stopped in the second group, at its third character
  RandomGroupRun();
  std::string log = RunLog();
  ASSERT_EQ(log.size(), 10u);
  plat::sim::Type("kept\r");
  SaveRunLog();
  EXPECT_EQ(ReadFileBytes(dir_ / "GROUPS" / "kept"), log);
  std::string pane;
  for (int r = 15; r <= 24; ++r) pane += sim::ScreenRow(r);
  EXPECT_NE(pane.find("OK."), std::string::npos);
  EXPECT_EQ(LastGroupName, "kept");
}

TEST_F(TrainingTest, SaveRunLogWithoutARunLogLeavesTheGroupFileAlone) {
  WriteFileBytes(dir_ / "GROUPS" / "old", "abcde ");
  plat::sim::Type("old\r");
  SaveRunLog();
  EXPECT_EQ(ReadFileBytes(dir_ / "GROUPS" / "old"), "abcde ");
  std::string pane;
  for (int r = 15; r <= 24; ++r) pane += sim::ScreenRow(r);
  EXPECT_NE(pane.find("<56>"), std::string::npos);
}

TEST_F(TrainingTest, ListGroupFilesNamesFilesAndFolders) {
  WriteFileBytes(dir_ / "GROUPS" / "one", "a");
  WriteFileBytes(dir_ / "GROUPS" / "two", "b");
  fs::create_directory(dir_ / "GROUPS" / "sub");
  ListGroupFiles();
  std::string row = sim::ScreenRow(3).substr(2, 72);
  for (const char* n : {"one ", "two ", "sub "}) EXPECT_NE(row.find(n), std::string::npos) << row;
  EXPECT_EQ(row.find(". "), std::string::npos);
  EXPECT_EQ(row.substr(0, 12).find_first_of(' ') != std::string::npos, true);
  EXPECT_FALSE(PaneState.sendPaneCurrent);
}

TEST_F(TrainingTest, SendTypedTextRemembersTheLastLine) {
  plat::sim::Type("ab\r");
  SendTypedText();
  plat::sim::Type("\r");
  SendTypedText();
  EXPECT_EQ(SendPaneText().substr(0, 8), "|ab||ab|");
  EXPECT_EQ(RememberedText, "ab");
  // ".-" and "-..." twice: 2 + 4 elements each time
  EXPECT_EQ(sim::Tones().size(), 2u * 2 * 6);
}

TEST_F(TrainingTest, LiveKeyingSendsEveryByteTillEscape) {
  Settings.characterSet = "z";
  plat::sim::Type("a`");
  plat::sim::Extended(59);  // F1: a zero byte, then 3Bh
  plat::sim::KeyAt(0, 0x1B, 1);
  LiveKeying();
  std::string row = sim::ScreenRow(3).substr(2, 8);
  EXPECT_EQ(row[0], '>');
  EXPECT_EQ(row[1], 'a');
  EXPECT_EQ(row[2], 'z');
  EXPECT_EQ(row[3], '\0');  // the zero byte itself
  EXPECT_EQ(row[4], ';');  // 3Bh
  EXPECT_EQ(row[5], ' ');
  EXPECT_FALSE(PaneState.sendPaneCurrent);
}

TEST_F(TrainingTest, EscapeDuringLiveKeyingActsWithinOneCharacter) {
  // A key held for 4 s repeats 30 times a second; Escape comes after it,
  // then F10.  At 60 cpm an "m" takes 11 dots, 1144 ms.
  const std::int64_t t0 = sim::NowUs() / 1000;
  int repeats = 0;
  for (std::int64_t t = t0; t < t0 + 4000; t += 33, ++repeats) sim::KeyAt(t, 'm');
  sim::KeyAt(t0 + 4000, 0x1B, 1);
  sim::ExtendedAt(t0 + 4050, 68);
  LiveKeying();
  EXPECT_LE(sim::NowUs() / 1000, t0 + 4000 + 1144) << "Escape waited behind the repeats";
  std::string sent = SendPaneText();
  auto ms = std::count(sent.begin(), sent.end(), 'm');
  EXPECT_GE(ms, 3);
  EXPECT_LE(ms, 5) << repeats << " repeats queued";
  EXPECT_FALSE(PaneState.sendPaneCurrent);
  // The key pressed after Escape is left for the command loop.
  ASSERT_TRUE(plat::KeyPressed());
  EXPECT_EQ(plat::ReadKey(), 0);
  EXPECT_EQ(plat::ReadKey(), 68);
  EXPECT_FALSE(plat::KeyPressed());
}

// ---- run logs that cannot be written -------------------------------------

// The command pane's text, its rows run together with a '|' after each.
std::string CommandPaneText() {
  std::string s;
  for (int r = 15; r <= 24; ++r) {
    std::string row = sim::ScreenRow(r).substr(2, 42);
    row.erase(row.find_last_not_of(' ') + 1);
    s += row + "|";
  }
  return s;
}

int Count(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Opens a FIFO for reading when a run has been stuck for 10 s in opening
// it for writing, so that a build that waits there fails instead of hanging.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(fs::path fifo)
      : thread_([this, fifo] {
          std::unique_lock<std::mutex> lock(mu_);
          if (!done_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) {
            fired_ = true;
            fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
          }
        }) {}
  // True if the run had to be let go.
  bool Stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    return fired_;
  }

 private:
  std::mutex mu_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool fired_ = false;
  int fd_ = -1;
  std::thread thread_;
};

// What stands at the run log's path and is not a file the program may
// write: the run goes on, says once that it was not logged, and leaves
// the thing as it was.
class RunLogInTheWay : public TrainingTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RunLogInTheWay, TheRunGoesOnAndLeavesItAsItWas) {
  const std::string kind = GetParam();
  const fs::path log = dir_ / "zeltran.$$$";
  int reader = -1;
  if (kind == "EmptyFolder") {
    fs::create_directory(log);
  } else if (kind == "LinkToAFolder") {
    fs::create_directory(dir_ / "folder");
    fs::create_symlink("folder", log);
  } else {
    ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
    if (kind == "FifoWithAReader") reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
  }
  FifoWatchdog watchdog(log);
  KeyWhenGroupLineHas(3);
  RandomGroupRun();
  EXPECT_FALSE(watchdog.Stop()) << "the run waited in opening the run log";
  EXPECT_FALSE(sim::Tones().empty());
  std::string pane = CommandPaneText();
  EXPECT_EQ(Count(pane, "Run not logged: "), 1) << pane;
  if (kind == "EmptyFolder") {
    EXPECT_TRUE(fs::is_directory(log));
  }
  if (kind == "LinkToAFolder") {
    EXPECT_TRUE(fs::is_symlink(log));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  }
  if (kind.rfind("Fifo", 0) == 0) {
    EXPECT_TRUE(fs::is_fifo(log));
  }
  if (reader >= 0) {
    char buf[64];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "the run was written into the FIFO";
    ::close(reader);
  }
  // Nothing stands for the run: a replay reports the file.
  ReplayRunLog();
  EXPECT_NE(SendPaneText().find("<56>"), std::string::npos) << SendPaneText();
}

INSTANTIATE_TEST_SUITE_P(, RunLogInTheWay,
                         ::testing::Values("EmptyFolder", "LinkToAFolder", "FifoWithoutAReader",
                                           "FifoWithAReader"),
                         [](const auto& p) { return std::string(p.param); });

// A run log that cannot be created, or that fills up: the run goes on to
// its end, says so once, and no part of it is left to replay.
class RunLogFails : public TrainingTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RunLogFails, TheRunSaysSoOnceAndLeavesNoPartOfIt) {
  const std::string kind = GetParam();
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  if (kind == "MissingFolder") {
    plat::SetTempFolder(dir_.string() + "/missing/");
  } else if (kind == "TempIsAFile") {
    WriteFileBytes(dir_ / "afile", "x");
    plat::SetTempFolder(dir_.string() + "/afile/");
  } else {
    // The disk fills after two bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    small.rlim_cur = 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  KeyWhenGroupLineHas(8);
  RandomGroupRun();
  if (kind == "DiskFull") {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, SIG_DFL);
  }
  EXPECT_GE(sim::Tones().size(), 8u);
  std::string pane = CommandPaneText();
  EXPECT_EQ(Count(pane, "Run not logged: "), 1) << pane;
  EXPECT_FALSE(fs::exists(dir_ / "zeltran.$$$"));
  ReplayRunLog();
  EXPECT_NE(SendPaneText().find("<56>"), std::string::npos) << SendPaneText();
}

INSTANTIATE_TEST_SUITE_P(, RunLogFails, ::testing::Values("MissingFolder", "TempIsAFile", "DiskFull"),
                         [](const auto& p) { return std::string(p.param); });

// A link, another user's file or a second name of a file put where the run
// log goes (TEMP may be a folder every user shares): the run is not logged,
// says why in one line, and nothing is written through it.
struct NotTheLogsOwn {
  const char* name;
  const char* says;
};

void PrintTo(const NotTheLogsOwn& c, std::ostream* os) { *os << c.name; }

class RunLogNotItsOwn : public TrainingTest, public ::testing::WithParamInterface<NotTheLogsOwn> {};

TEST_P(RunLogNotItsOwn, IsNeitherFollowedNorWritten) {
  const std::string kind = GetParam().name;
  const fs::path log = dir_ / "zeltran.$$$";
  const fs::path precious = dir_ / "precious";
  WriteFileBytes(precious, "the user's own data");
  ::chmod(precious.c_str(), 0600);
  if (kind == "LinkToAFile") fs::create_symlink(precious, log);
  if (kind == "LinkToALinkToAFile") {
    fs::create_symlink(precious, dir_ / "between");
    fs::create_symlink("between", log);
  }
  if (kind == "DanglingLink") fs::create_symlink(dir_ / "nothing", log);
  if (kind == "HardLink") fs::create_hard_link(precious, log);
  if (kind == "AnotherUsersFile") {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    WriteFileBytes(log, "another user's run");
    ASSERT_EQ(::chown(log.c_str(), 4321, 4321), 0);
  }
  const std::string before = kind == "AnotherUsersFile" ? ReadFileBytes(log) : "";
  KeyWhenGroupLineHas(3);
  RandomGroupRun();
  EXPECT_FALSE(sim::Tones().empty());  // the run itself goes on
  std::string pane = CommandPaneText();
  EXPECT_EQ(Count(pane, "Run not logged: "), 1) << pane;
  EXPECT_EQ(Count(pane, GetParam().says), 1) << pane;
  EXPECT_EQ(ReadFileBytes(precious), "the user's own data");
  if (kind == "DanglingLink") {
    EXPECT_FALSE(fs::exists(dir_ / "nothing"));
  }
  if (kind == "AnotherUsersFile") {
    EXPECT_EQ(ReadFileBytes(log), before);
  }
  if (kind.find("Link") != std::string::npos && kind != "HardLink") {
    EXPECT_TRUE(fs::is_symlink(log));
  }
  // Nothing stands for the run: a replay reports the file.
  if (kind != "DanglingLink") return;
  ReplayRunLog();
  EXPECT_NE(SendPaneText().find("<56>"), std::string::npos) << SendPaneText();
}

INSTANTIATE_TEST_SUITE_P(
    , RunLogNotItsOwn,
    ::testing::Values(NotTheLogsOwn{"LinkToAFile", "its file is a symlink."},
                      NotTheLogsOwn{"LinkToALinkToAFile", "its file is a symlink."},
                      NotTheLogsOwn{"DanglingLink", "its file is a symlink."},
                      NotTheLogsOwn{"HardLink", "its file has hard links."},
                      NotTheLogsOwn{"AnotherUsersFile", "another user's file."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TrainingTest, ARunLogAnotherCopyIsWritingIsNeitherMixedNorOffered) {
  // The other copy of the program holds the log while its run writes it.
  const fs::path log = dir_ / "zeltran.$$$";
  WriteFileBytes(log, "other ");
  int other = ::open(log.c_str(), O_WRONLY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  KeyWhenGroupLineHas(3);
  RandomGroupRun();
  EXPECT_FALSE(sim::Tones().empty());  // this run goes on without its log
  EXPECT_EQ(RunLog(), "other ");
  std::string pane = CommandPaneText();
  EXPECT_EQ(Count(pane, "Run log in use by another copy: not kept."), 1) << pane;
  // A run in the making is not replayed or kept.
  sim::ClearTones();
  ReplayRunLog();
  EXPECT_TRUE(sim::Tones().empty());
  EXPECT_NE(SendPaneText().find("<56>"), std::string::npos) << SendPaneText();
  plat::sim::Type("kept\r");
  SaveRunLog();
  EXPECT_FALSE(fs::exists(dir_ / "GROUPS" / "kept"));
  // Once the other run has ended, the next run is logged whole.
  ::close(other);
  ResetScreenState();
  DrawMainScreen();
  pressed_ = false;
  KeyWhenGroupLineHas(3);
  RandomGroupRun();
  EXPECT_EQ(RunLog().size(), 5u);  // four characters and their space
  EXPECT_EQ(RunLog().back(), ' ');
  EXPECT_EQ(CommandPaneText().find("Run "), std::string::npos) << CommandPaneText();
}

}  // namespace
