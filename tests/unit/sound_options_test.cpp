// SPDX-License-Identifier: GPL-3.0-or-later
// The learning options about what is heard: speeds in words per minute,
// the standard timing with its Farnsworth spread, the sound of device 1,
// and a new character heard on its own before its lesson.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/learning_options.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/timing.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/sound_texts.h"
#include "scoring/history.h"
#include "training/sent_text.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

using scan::kAltC;
using scan::kAltO;
using scan::kF6;
using scan::kF7;
using scan::kF10;

class SoundOptionsProgram : public ProgramTest {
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
  // The screen row that holds text, "" when none does.
  static std::string RowWith(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (Row(r).find(text) != std::string::npos) return Row(r);
    return "";
  }
};

// The speaker's tones since the start of the recording, in us.
struct Heard {
  std::int64_t on, off;
};
std::vector<Heard> SpeakerTones() {
  std::vector<Heard> out;
  for (const auto& e : sim::Tones()) {
    if (e.kind == sim::ToneEvent::SpeakerOn) out.push_back({e.atUs, -1});
    else if (e.kind == sim::ToneEvent::SpeakerOff && !out.empty()) out.back().off = e.atUs;
  }
  return out;
}

// ---- speeds in wpm and the timing of the gaps ------------------------------------

struct SpeedCase {
  const char* name;
  bool standard;
  const char* typed;     // the answers to W's two questions
  int cpm;               // the speed the program sets
  double effectiveWpm;   // what a word PARIS must take: 60 / wpm s
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedsInWpm : public SoundOptionsProgram, public ::testing::WithParamInterface<SpeedCase> {};

// W on the options screen sets the speeds; F7 then sends PARIS three times.
// Each word, measured from one P to the next, lasts 60 / wpm seconds
// within 1 %: with standard timing the effective speed asked for, with the
// program's own the one it says it set by the nearest spacing.  With
// standard timing the gaps keep the ratio 3 : 7 however they are spread.
TEST_P(SpeedsInWpm, AWordParisLastsItsShareOfAMinute) {
  const SpeedCase& c = GetParam();
  std::string note;
  std::vector<std::function<void()>> steps = {[] { sim::Type(" "); }, [] { sim::Extended(kAltO); }};
  if (c.standard) steps.push_back([] { sim::Type("t"); });
  steps.push_back([] { sim::Type("w"); });
  steps.push_back([&] { sim::Type(c.typed); });
  std::string saved;
  steps.push_back([&] {
    note = Row(21);
    saved = Row(22);
    sim::Type("\x1b");
  });
  steps.push_back([] { sim::Extended(kF7); });
  steps.push_back([] {
    sim::ClearTones();
    sim::Type("paris paris paris\r");
  });
  steps.push_back([] { sim::Extended(kF10); });
  Steps(steps);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Settings.cpm, c.cpm);
  EXPECT_NE(note.find("Set " + std::to_string(c.cpm) + " cpm"), std::string::npos) << note;
  EXPECT_NE(saved.find("Saved in ZELTRAN.OPT"), std::string::npos) << saved;
  // What the note says the effective speed is.
  const std::size_t at = note.find("effective ");
  ASSERT_NE(at, std::string::npos) << note;
  const double said = std::stod(note.substr(at + 10));
  EXPECT_NEAR(said, c.effectiveWpm, 0.05) << note;

  const std::vector<Heard> t = SpeakerTones();
  ASSERT_EQ(t.size(), 3u * 14u);  // PARIS: 14 elements
  const double wordUs = 60e6 / c.effectiveWpm;
  for (int w = 0; w < 2; ++w) {
    const double measured = static_cast<double>(t[14 * (w + 1)].on - t[14 * w].on);
    EXPECT_NEAR(measured, wordUs, 0.01 * wordUs) << "word " << w + 1;
  }
  if (c.standard) {
    // P's last element to A, and S's last to the next P.
    const double between = static_cast<double>(t[4].on - t[3].off);
    const double word = static_cast<double>(t[14].on - t[13].off);
    EXPECT_NEAR(word / between, 7.0 / 3.0, 0.01) << between << " " << word;
  }
  EXPECT_EQ(ParseLearningOptions(ReadFileBytes(dir_ / kOptionsFileName)).standardTiming, c.standard);
}

// At 104 cpm the dot is 60 ms (20 wpm); 130 cpm gives 48 ms (25 wpm); 93
// cpm 67 ms (17.9 wpm, nearer 18 than 94's 66 ms): the character speed is
// the nearest a whole cpm gives.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeedsInWpm,
    ::testing::Values(
        // The program's timing: PARIS is 56 + 6 s dot lengths.
        SpeedCase{"Own_20_10_Spacing7", false, "20\r10\r", 104, 60000.0 / (98 * 60)},
        SpeedCase{"Own_25_15_Spacing5", false, "25\r15\r", 130, 60000.0 / (86 * 48)},
        SpeedCase{"Own_20_NoEffective", false, "20\r\r", 104, 60000.0 / (56 * 60)},
        SpeedCase{"Own_EffectiveAboveCharacter", false, "20\r30\r", 104, 60000.0 / (56 * 60)},
        // The standard timing: the effective speed as asked.
        SpeedCase{"Standard_20_10", true, "20\r10\r", 104, 10.0},
        SpeedCase{"Standard_25_15", true, "25\r15\r", 130, 15.0},
        SpeedCase{"Standard_18_13", true, "18\r13\r", 93, 13.0},
        SpeedCase{"Standard_35_5", true, "35\r5\r", 182, 5.0},
        SpeedCase{"Standard_20_NoSpread", true, "20\r\r", 104, 20.0},
        SpeedCase{"Standard_EffectiveAboveCharacter", true, "20\r25\r", 104, 20.0}),
    [](const ::testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

// Without the option the gaps are the program's own, to the millisecond
// (4 dots between characters, 9 between words, spacing after each byte);
// T keeps the effective speed heard as near as the other timing allows.
TEST_F(SoundOptionsProgram, TheTimingKeyKeepsTheEffectiveSpeed) {
  std::string toStandard, back;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltO); }, [] { sim::Type("w"); },
         [] { sim::Type("20\r10\r"); }, [] { sim::Type("t"); },
         [&] {
           toStandard = Row(21);
           sim::Type("t");
         },
         [&] {
           back = Row(21);
           sim::Type("\x1b");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(toStandard.find("spacing 0, standard timing: effective 10.0 wpm"), std::string::npos) << toStandard;
  EXPECT_NE(back.find("spacing 7: effective 10.2 wpm"), std::string::npos) << back;
  EXPECT_EQ(Settings.spacing, 7);
  EXPECT_FALSE(LearningOptions.standardTiming);
}

// Escape at either speed prompt leaves both speeds and the spacing as they
// were, as it leaves every other prompt.
TEST_F(SoundOptionsProgram, EscapeAtASpeedPromptChangesNothing) {
  for (const char* typed : {"\x1b", "30\r\x1b"}) {
    Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltO); }, [] { sim::Type("w"); },
           [typed] { sim::Type(typed); }, [] { sim::Type("\x1b"); }, [] { sim::Extended(kF10); }});
    EXPECT_EQ(Run(), 0) << typed;
    EXPECT_EQ(Settings.cpm, 60) << typed;
    EXPECT_EQ(Settings.spacing, 0) << typed;
    EXPECT_EQ(LearningOptions.effectiveWpm, 0) << typed;
  }
}

// A check records the effective speed as it was keyed, in PROGRESS.CSV and
// on the result screen, and the progress screen reads it back from there.
TEST_F(SoundOptionsProgram, ACheckRecordsTheEffectiveSpeedAsKeyed) {
  struct Case {
    bool standard;
    const char* effective;
  };
  for (const Case& c : {Case{false, "10.2"}, Case{true, "10.0"}}) {
    SetUp();
    WriteFileBytes(dir_ / kOptionsFileName, "run groups 2\n");
    std::string speed, chart;
    std::vector<std::function<void()>> steps = {[] { sim::Type(" "); }, [] { sim::Extended(kAltO); }};
    if (c.standard) steps.push_back([] { sim::Type("t"); });
    steps.push_back([] { sim::Type("w"); });
    steps.push_back([] { sim::Type("20\r10\r"); });
    steps.push_back([] { sim::Type("\x1b"); });
    steps.push_back([] {
      Settings.characterSet = "abc";
      sim::Extended(kF6);
    });
    steps.push_back([] { sim::Type(SentText() + "\r\r"); });
    steps.push_back([&] {
      speed = RowWith("effective");
      sim::Type("x");
    });
    steps.push_back([] { sim::Extended(scan::kAltP); });
    steps.push_back([&] {
      chart = RowWith("Effective speed, the same days");
      sim::Type("x");
    });
    steps.push_back([] { sim::Extended(kF10); });
    Steps(steps);
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(speed.find(std::string("effective ") + c.effective + " wpm"), std::string::npos) << speed;
    EXPECT_NE(chart.find(std::string("highest ") + c.effective + " wpm"), std::string::npos) << chart;
    HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
    ASSERT_EQ(h.records.size(), 1u);
    EXPECT_NEAR(RecordEffectiveWpm(h.records[0]), std::stod(c.effective), 1e-9);
    EXPECT_NE(FormatRecord(h.records[0]).find(std::string(",") + c.effective + ","), std::string::npos);
    TearDown();
  }
}

TEST(StandardTiming, WithoutSpreadTheGapsAreThreeAndSevenDots) {
  for (int dot : {25, 60, 104, 625}) {
    const MorseTiming t = StandardTiming(dot, 0, 0);
    EXPECT_EQ(dot + t.characterGapMs, 3 * dot) << dot;
    EXPECT_EQ(dot + t.characterGapMs + t.wordGapMs, 7 * dot) << dot;
    EXPECT_EQ(ParisMs(t), 50 * dot) << dot;
    EXPECT_EQ(ParisMs(ProgramTiming(dot, 0)), 56 * dot) << dot;
  }
}

// ---- the options file ------------------------------------------------------------

TEST(SoundOptionsFile, ReadsItsLinesBackAndAnOlderFileKeepsTheDefaults) {
  LearningOptionsState o;
  o.standardTiming = true;
  o.effectiveWpm = 12;
  o.speakerSine = true;
  const LearningOptionsState back = ParseLearningOptions(FormatLearningOptions(o));
  EXPECT_TRUE(back.standardTiming);
  EXPECT_EQ(back.effectiveWpm, 12);
  EXPECT_TRUE(back.speakerSine);
  // A file written before these options, and values out of range.
  const LearningOptionsState older = ParseLearningOptions("draw free\nrun groups 50\ndrill on\neffective 99\n");
  EXPECT_TRUE(older.freeDraw);
  EXPECT_FALSE(older.standardTiming);
  EXPECT_EQ(older.effectiveWpm, 0);
  EXPECT_FALSE(older.speakerSine);
}

// ---- the texts -------------------------------------------------------------------

// They ship in the catalogue for translators, word for word as the
// built-in English, each on one screen row.
TEST(SoundTexts, TheShippedCatalogueCarriesThemAsBuiltIn) {
  std::ifstream f(ZELTRAN_SOURCE_DIR "/data/ZELTRAN.ZLT", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(ParseCatalogue(bytes).error, 0);
  for (int n = kFirstSoundText; n < kFirstSoundText + kSoundTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<SoundText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 78u) << "message " << n;
  }
  ParseCatalogue("");
}

// ---- the sound of device 1 -------------------------------------------------------

// The square wave unless ZELTRAN.OPT says sine; S changes it at once and
// saves it.
TEST_F(SoundOptionsProgram, DeviceOneSoundsASineOnlyWhenChosen) {
  struct Case {
    const char* file;
    bool atStart;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"drill on\n", false}, Case{"speaker sine\n", true}}) {
    SetUp();
    if (c.file) WriteFileBytes(dir_ / kOptionsFileName, c.file);
    bool start = !c.atStart, changed = c.atStart;
    std::string line;
    Steps({[] { sim::Type(" "); },
           [&] {
             start = sim::SpeakerSine();
             sim::Extended(kAltO);
           },
           [] { sim::Type("s"); },
           [&] {
             changed = sim::SpeakerSine();
             line = RowWith("Device 1 sounds:");
             sim::Type("\x1b");
           },
           [] { sim::Extended(kF10); }});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(start, c.atStart) << (c.file ? c.file : "no file");
    EXPECT_EQ(changed, !c.atStart) << (c.file ? c.file : "no file");
    EXPECT_NE(line.find(c.atStart ? "a square wave" : "a clean sine"), std::string::npos) << line;
    EXPECT_EQ(ParseLearningOptions(ReadFileBytes(dir_ / kOptionsFileName)).speakerSine, !c.atStart);
    TearDown();
  }
}

// ---- a new character heard on its own --------------------------------------------

struct IntroCase {
  const char* name;
  const char* skipTyped;  // a key that comes while the first S sounds (nullptr: none)...
  std::uint8_t skipScan;  // ...or an extended one (0: none)
  int introTones;         // S is three dots
  bool runFollows;        // the key's own command then runs
  int device = kSpeaker;  // the output device when N is pressed
};
void PrintTo(const IntroCase& c, std::ostream* os) { *os << c.name; }

class NewCharacter : public SoundOptionsProgram, public ::testing::WithParamInterface<IntroCase> {};

// Lesson 2 ("ab") copied right; N takes up lesson 3, and before anything
// else S sounds alone five times, named with its code in the send pane.  A
// key ends it after the S it comes in, and its command runs: F6 starts
// the first run of the lesson at once; Esc (nothing at the prompt) only ends it.
TEST_P(NewCharacter, IsPlayedAloneWithItsNameBeforeTheFirstRun) {
  const IntroCase& c = GetParam();
  WriteFileBytes(dir_ / kOptionsFileName, "run groups 20\n");
  std::string named, listen, notKeyed, firstRun;
  std::size_t linesBefore = 0;
  Steps({[] { sim::Type(" "); },
         [] {
           Settings.characterSet = "ab";
           sim::Extended(kF6);
         },
         // The run ends by itself and asks for the copy: an exact one.
         [&] {
           firstRun = SentText();
           sim::Type(firstRun + "\r\r");
         },
         [&] {
           sim::ClearTones();
           Settings.device = static_cast<std::int16_t>(c.device);
           linesBefore = sim::LineChanges().size();
           if (c.skipTyped != nullptr) sim::TypeAt(sim::NowUs() / 1000 + 100, c.skipTyped);
           if (c.skipScan != 0) sim::ExtendedAt(sim::NowUs() / 1000 + 100, c.skipScan);
           sim::Type("n");
         },
         // At the prompt, or at the copy of the run F6 started (Esc
         // leaves that, and is nothing at the prompt).
         [&] {
           named = RowWith("New in lesson");
           listen = RowWith("Listen to it");
           notKeyed = RowWith("Not played on device");
           sim::Type("\x1b");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Settings.characterSet, "abs");
  // The run F6 started cleared the pane for its groups and its copy.
  if (!c.runFollows) {
    EXPECT_NE(named.find("New in lesson 3: S   ..."), std::string::npos) << named;
  }
  if (c.device != kSpeaker) {
    // Keying lines: nothing keyed unasked, the learner is told.
    EXPECT_EQ(sim::LineChanges().size(), linesBefore);
    EXPECT_NE(notKeyed.find("Not played on device 4, which keys outside equipment"), std::string::npos) << notKeyed;
    EXPECT_EQ(listen, "");
  } else if (!c.runFollows) {
    EXPECT_NE(listen.find("Listen to it 5 times; any key goes on."), std::string::npos) << listen;
  }
  const std::string lastRun = SentText();
  EXPECT_EQ(lastRun != firstRun, c.runFollows);
  if (c.runFollows) {
    EXPECT_NE(lastRun.find('s'), std::string::npos) << lastRun;  // of lesson 3
  }
  std::vector<Heard> t = SpeakerTones();
  ASSERT_GE(static_cast<int>(t.size()), c.introTones);
  EXPECT_EQ(t.size() > static_cast<std::size_t>(c.introTones), c.runFollows);
  t.resize(static_cast<std::size_t>(c.introTones));
  // Each S alone: three dots, then the character's gap and a word space
  // (9 dots in the program's timing) before the next.
  const std::int64_t dotUs = Settings.dotMs * 1000LL;
  for (std::size_t k = 0; k < t.size(); ++k) {
    EXPECT_EQ(t[k].off - t[k].on, dotUs) << k;
    if (k + 1 < t.size()) {
      EXPECT_EQ(t[k + 1].on - t[k].off, k % 3 == 2 ? 9 * dotUs : dotUs) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NewCharacter,
                         ::testing::Values(IntroCase{"FiveTimes", nullptr, 0, 15, false},
                                           IntroCase{"EscapeSkipsTheRest", "\x1b", 0, 3, false},
                                           IntroCase{"F6SkipsItAndStartsTheRun", nullptr, kF6, 3, true},
                                           IntroCase{"NotKeyedOnTheKeyingLines", nullptr, 0, 0, false, kKeyingLines}),
                         [](const ::testing::TestParamInfo<IntroCase>& i) { return std::string(i.param.name); });

}  // namespace
