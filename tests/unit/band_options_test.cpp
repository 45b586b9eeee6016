// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions as a learning option: kept in ZELTRAN.OPT, heard around
// a random-group run from its start to its end when the output sounds on
// the sound card, and filed with the run's check in PROGRESS.CSV.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/learning_options.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/band_texts.h"
#include "scoring/history.h"
#include "core/catalogue.h"
#include "training/sent_text.h"

namespace sim = plat::sim;
using scan::kF10;
using scan::kF6;
using scan::kAltO;
using scan::kF1;
using scan::kF2;
using scan::kF3;
using scan::kF4;
using scan::kF5;
using scan::kAltP;

namespace {

// One options file and the band it must give. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct OptionsCase {
  const char* name;
  const char* file;
  audio::BandConditions want;
};
// GoogleTest finds this by argument lookup and prints the case's name in a failure, not the bytes
// of the struct.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// Builds the expected conditions in one call. An snr of -100 or less stands for no noise and
// leaves snrDb at its default; the tables below pass -999 for this.
audio::BandConditions With(double snr, double qsb, bool flutter, int qrn, int qrm, int width) {
  audio::BandConditions c;
  c.noise = snr > -100;
  if (c.noise) c.snrDb = snr;
  c.qsbHz = qsb;
  c.flutter = flutter;
  c.qrnLevel = qrn;
  c.qrmStations = qrm;
  c.bandwidthHz = width;
  return c;
}

class BandOptionsFile : public ::testing::TestWithParam<OptionsCase> {};

// The signal-to-noise ratio is compared only when noise is on, since With leaves it unset
// otherwise.
TEST_P(BandOptionsFile, ReadAsWrittenAndValuesOutOfRangePassedOver) {
  LearningOptionsState o = ParseLearningOptions(GetParam().file);
  const audio::BandConditions& w = GetParam().want;
  EXPECT_EQ(o.band.noise, w.noise);
  if (w.noise) {
    EXPECT_EQ(o.band.snrDb, w.snrDb);
  }
  EXPECT_EQ(o.band.qsbHz, w.qsbHz);
  EXPECT_EQ(o.band.flutter, w.flutter);
  EXPECT_EQ(o.band.qrnLevel, w.qrnLevel);
  EXPECT_EQ(o.band.qrmStations, w.qrmStations);
  EXPECT_EQ(o.band.bandwidthHz, w.bandwidthHz);
  // What is read is written back the same.
  LearningOptionsState again = ParseLearningOptions(FormatLearningOptions(o));
  // Comparing the formatted text also covers whatever else FormatLearningOptions writes, not just
  // the band fields checked above.
  EXPECT_EQ(FormatLearningOptions(again), FormatLearningOptions(o));
  EXPECT_EQ(audio::BandConditionsName(again.band), audio::BandConditionsName(o.band));
}

// A bad value loses only its own line: in out_of_range, "band qrm 9" is passed over but the later
// "band qrm 2" still counts. "band off" takes back the noise set by the line before it, and
// every_part mixes a CRLF line ending with plain ones.
INSTANTIATE_TEST_SUITE_P(
    Files, BandOptionsFile,
    ::testing::Values(
        OptionsCase{"none", "draw free\n", With(-999, 0, false, 0, 0, 500)},
        OptionsCase{"off", "band snr 3\nband off\n", With(-999, 0, false, 0, 0, 500)},
        OptionsCase{"every_part", "band snr -2.5\r\nband qsb 0.25\nband flutter\nband qrn 7\nband qrm 3\nband width 250\n",
                    With(-2.5, 0.25, true, 7, 3, 250)},
        OptionsCase{"out_of_range", "band snr 61\nband qsb 9\nband qrn 11\nband qrm 9\nband width 99\nband qrm 2\n",
                    With(-999, 0, false, 0, 2, 500)},
        OptionsCase{"not_numbers", "band snr x\nband qsb 1..2\nband width 5e2\nband snr 10\n",
                    With(10, 0, false, 0, 0, 500)},
        OptionsCase{"unknown_band_line", "band storm 3\nband qrn 2\n", With(-999, 0, false, 2, 0, 500)}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- a run under band conditions ------------------------------------------------------

struct RunCase {
  const char* name;
  const char* options;  // ZELTRAN.OPT
  int device;
  // Whether the simulator should record band events at all. When false, the check must be filed as
  // clean even if the options ask for a band.
  bool heard;
  const char* conditions;  // as PROGRESS.CSV files the check
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface rather than TestWithParam because ProgramTest already brings the
// GoogleTest base class, and a second one would make the fixture ambiguous.
class BandRun : public ProgramTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  // The learning options and the sent text are globals that outlive a test, so each case starts
  // from defaults and not from what the case before left.
  void SetUp() override {
    ProgramTest::SetUp();
    ResetSentText();
    LearningOptions = LearningOptionsState{};
  }
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    // The test body changes the output device in the global settings; without this reset the next
    // test in the same process would inherit it.
    Settings = SettingsState{};
    ProgramTest::TearDown();
  }
};

// The options file is written before Run so that the program finds it. The steps then start a run,
// type the copy and leave; the band events, the tones and the history file are examined only after
// Run has returned.
TEST_P(BandRun, OnFromTheStartToTheEndOfTheRunAndFiledWithItsCheck) {
  const RunCase c = GetParam();
  WriteFileBytes(dir_ / kOptionsFileName, std::string("run groups 2\n") + c.options);
  // The lambdas run inside Run, one step at a time, and hold c by reference, so c must stay alive
  // until Run returns.
  Steps({[&] {
           Settings.device = static_cast<std::int16_t>(c.device);
           sim::Type(" ");
         },
         [] { sim::Extended(kF6); },
         [] { sim::Type("abcde\r\r"); },  // the copy, after the run ended by itself
         [] { sim::Type("\x1b"); },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  const auto& bands = sim::BandEvents();
  const auto& tones = sim::Tones();
  if (c.heard) {
    // Exactly one start and one stop. ASSERT is needed here because the lines below index both
    // events and would read past the end otherwise.
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_TRUE(bands[0].on);
    EXPECT_FALSE(bands[1].on);
    ASSERT_FALSE(tones.empty());
    // The band must be there no later than the first tone and must not stop before the last one;
    // equal times are accepted.
    EXPECT_LE(bands[0].atUs, tones.front().atUs);
    EXPECT_GE(bands[1].atUs, tones.back().atUs);
    EXPECT_EQ(audio::BandConditionsName(bands[0].conditions), c.conditions);
  } else {
    EXPECT_TRUE(bands.empty());
  }
  const HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
  ASSERT_EQ(h.records.size(), 1u);
  // Checked whether or not a band was heard. The same snr 0 and qsb 0.3 are filed as weakdx on the
  // speaker but as clean on the keying lines, because the record follows what sounded and not what
  // was set.
  EXPECT_EQ(h.records[0].conditions, c.conditions);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, BandRun,
    ::testing::Values(RunCase{"clean", "", kSpeaker, false, "clean"},
                      RunCase{"weakdx_on_the_speaker", "band snr 0\nband qsb 0.3\nband width 500\n", kSpeaker, true,
                              "weakdx"},
                      RunCase{"custom_on_the_dac", "band snr 7\n", kSoundCardDac, true, "custom"},
                      RunCase{"keying_lines_hear_no_band", "band snr 0\nband qsb 0.3\n", kKeyingLines, false,
                              "clean"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- the page of band conditions ----------------------------------------------------

struct PageCase {
  const char* name;
  // These run after the three steps that open the page and before the two Escapes that leave it.
  std::vector<std::function<void()>> keys;  // on the page, one step each
  audio::BandConditions want;
  const char* shown;  // the name the options screen shows for them
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class BandPage : public ProgramTest, public ::testing::WithParamInterface<PageCase> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    LearningOptions = LearningOptionsState{};
  }
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    ProgramTest::TearDown();
  }
  // Returns the first screen row holding the text, counted from 1, or 0 when no row has it.
  static int RowWith(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (Row(r).find(text) != std::string::npos) return r;
    return 0;
  }
};

// Drives the page by keys alone and checks the result in three places: the page's own "Now:" line,
// the options screen, and the file kept on disk.
TEST_P(BandPage, PresetsAndPartsAreSetShownAndKept) {
  const PageCase& c = GetParam();
  std::string now, optionsLine;
  std::vector<std::function<void()>> steps = {[] { sim::Type(" "); }, [] { sim::Extended(kAltO); },
                                              [] { sim::Type("b"); }};
  steps.insert(steps.end(), c.keys.begin(), c.keys.end());
  // The row is copied before Escape is typed, because leaving the page replaces the screen it
  // stands on.
  steps.push_back([&] {
    now = Row(19);
    sim::Type("\x1b");
  });
  steps.push_back([&] {
    optionsLine = Row(RowWith("B   Band conditions:"));
    sim::Type("\x1b");
  });
  steps.push_back([] { sim::Extended(kF10); });
  Steps(steps);
  EXPECT_EQ(Run(), 0);
  // Fewer steps done would mean that the program ended early and the rows and file below prove
  // nothing.
  EXPECT_EQ(StepsDone(), steps.size());
  // Parsed from the file rather than taken from the global, so this shows that the page's changes
  // were really written.
  const audio::BandConditions got = ParseLearningOptions(ReadFileBytes(dir_ / kOptionsFileName)).band;
  const audio::BandConditions& w = c.want;
  EXPECT_EQ(got.noise, w.noise);
  if (w.noise) {
    EXPECT_EQ(got.snrDb, w.snrDb);
  }
  EXPECT_EQ(got.qsbHz, w.qsbHz);
  EXPECT_EQ(got.flutter, w.flutter);
  EXPECT_EQ(got.qrnLevel, w.qrnLevel);
  EXPECT_EQ(got.qrmStations, w.qrmStations);
  EXPECT_EQ(got.bandwidthHz, w.bandwidthHz);
  // The closing full stop makes the name match to its end, so a longer name beginning the same way
  // fails.
  EXPECT_NE(now.find(std::string("Now: ") + c.shown + "."), std::string::npos) << now;
  EXPECT_NE(optionsLine.find(c.shown), std::string::npos) << optionsLine;
}

audio::BandConditions Preset(const char* id) { return audio::BandPresetAt(audio::FindBandPreset(id)).conditions; }

// The page limits typed numbers where the options file drops them: 80 for the noise becomes 60, 20
// stations become 8, a width of 50 becomes 100. Typing 99 for the noise turns it off instead. The
// QSB rate is typed in hundredths, so 30 gives 0.3 and 9000, which would be 90, is held at 5. In
// weakdx the 6 typed after the 3 must change nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, BandPage,
    ::testing::Values(
        PageCase{"contest", {[] { sim::Type("4"); }}, Preset("contest"), "contest: QRM"},
        PageCase{"weakdx", {[] { sim::Type("3"); }, [] { sim::Type("6"); }}, Preset("weakdx"),
                 "weak DX: 0 dB and deep QSB"},
        PageCase{"quiet_less_its_noise_is_clean",
                 {[] { sim::Type("2"); },
                  [] {
                    sim::Extended(kF1);
                    sim::Type("99\r");
                  }},
                 With(-999, 0, false, 0, 0, 500), "clean"},
        PageCase{"every_part_by_hand",
                 {[] {
                    sim::Extended(kF1);
                    sim::Type("-5\r");
                  },
                  [] {
                    sim::Extended(kF2);
                    sim::Type("30\r");
                  },
                  [] { sim::Extended(kF3); },
                  [] {
                    sim::Extended(kF4);
                    sim::Type("2\r");
                  },
                  [] {
                    sim::Extended(kF5);
                    sim::Type("3\r");
                  },
                  [] {
                    sim::Extended(kF6);
                    sim::Type("250\r");
                  }},
                 With(-5, 0.3, true, 2, 3, 250), "set by hand"},
        PageCase{"values_beyond_the_ranges",
                 {[] {
                    sim::Extended(kF1);
                    sim::Type("80\r");
                  },
                  [] {
                    sim::Extended(kF2);
                    sim::Type("9000\r");
                  },
                  [] {
                    sim::Extended(kF5);
                    sim::Type("20\r");
                  },
                  [] {
                    sim::Extended(kF6);
                    sim::Type("50\r");
                  }},
                 With(60, 5, false, 0, 8, 100), "set by hand"},
        // Escape at a part's prompt, typed into or not, leaves that part.
        PageCase{"escape_leaves_each_part",
                 {[] { sim::Type("4"); },
                  [] {
                    sim::Extended(kF1);
                    sim::Type("\x1b");
                  },
                  [] {
                    sim::Extended(kF4);
                    sim::Type("3\x1b");
                  },
                  [] {
                    sim::Extended(kF6);
                    sim::Type("2000\x1b");
                  }},
                 Preset("contest"), "contest: QRM"}),
    [](const auto& p) { return std::string(p.param.name); });

// The texts ship in the catalogue for translators, word for word as the
// built-in English, each on one screen row.
TEST(BandTexts, TheShippedCatalogueCarriesThemAsBuiltIn) {
  // The catalogue has to parse without error first, since the lookups below read the messages it
  // supplies.
  ASSERT_EQ(ParseCatalogue(ReadFileBytes(std::filesystem::path(ZELTRAN_SOURCE_DIR) / "data/ZELTRAN.ZLT")).error, 0);
  // The enum values of BandText are the message numbers themselves, so one counter serves both the
  // catalogue and the built-in text.
  for (int n = kFirstBandText; n < kFirstBandText + kBandTextCount; ++n) {
    const std::string* text = ExtraMessage(n);
    ASSERT_NE(text, nullptr) << "message " << n;
    EXPECT_EQ(*text, EnglishText(static_cast<BandText>(n))) << "message " << n;
    EXPECT_LE(text->size(), 78u) << "message " << n;
  }
}

// ---- the progress screen ------------------------------------------------------------

struct ProgressCase {
  const char* name;
  std::vector<const char*> conditions;  // of each check, oldest first
  // An empty string means that the row must be blank, as when no check was made under band
  // conditions.
  const char* line;                     // row 9 of the screen
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class BandProgress : public ProgramTest, public ::testing::WithParamInterface<ProgressCase> {};

// The checks of runs heard in band conditions are told from the clean ones.
TEST_P(BandProgress, CleanResultsApartFromResultsInNoise) {
  std::string file = std::string(kHistoryHeader) + "\n";
  int k = 0;
  for (const char* c : GetParam().conditions) {
    CheckRecord r;
    r.date = "2027-01-01";
    r.time = "07:00";
    r.cpm = 60;
    r.dotMs = DeriveDotMs(60);
    r.set = "ab";
    // Checks take turns at 10 and 6 right out of 10. In some_in_noise the clean ones are first and
    // third, 20 of 20 or 100 %; the others score 6, 6 and 10, 22 of 30 or 73 %.
    const int right = k++ % 2 == 0 ? 10 : 6;
    // The per-character counts agree with the totals of sent and correct, so the record is
    // consistent in itself.
    r.chars = {{'a', 10, right}};
    r.sent = 10;
    r.correct = right;
    r.conditions = c;
    file += FormatRecord(r) + "\n";
  }
  WriteFileBytes(dir_ / kHistoryFile, file);
  std::string row;
  Steps({[] { sim::Type(" "); }, [] { sim::Extended(kAltP); },
         [&] {
           // Read before the next key is typed, while the progress screen is still up.
           row = Row(9);
           sim::Type("x");
         },
         [] { sim::Extended(kF10); }});
  EXPECT_EQ(Run(), 0);
  const std::string line = GetParam().line;
  if (line.empty()) {
    EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
  } else {
    // The line starts in the second column, after one blank. Only the beginning is compared, so
    // the check below also bounds whatever might follow it.
    EXPECT_EQ(row.substr(0, 1 + line.size()), " " + line) << row;
    EXPECT_LE(row.find_last_not_of(' '), 78u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Histories, BandProgress,
    ::testing::Values(ProgressCase{"all_clean", {"clean", "clean"}, ""},
                      ProgressCase{"some_in_noise",
                                   {"clean", "weakdx", "clean", "contest", "custom"},
                                   "Clean: 2 checks, 100 %.  In band conditions: 3 checks, 73 %."}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
