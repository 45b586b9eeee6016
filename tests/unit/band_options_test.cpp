// Band conditions as a learning option: kept in ZELTRAN.OPT, heard around
// a random-group run from its start to its end when the output sounds on
// the sound card, and filed with the run's check in PROGRESS.CSV.
#include <gtest/gtest.h>

#include <string>

#include "core/learning_options.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/history.h"
#include "training/sent_text.h"

namespace sim = plat::sim;
using scan::kF10;
using scan::kF6;

namespace {

struct OptionsCase {
  const char* name;
  const char* file;
  audio::BandConditions want;
};
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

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
  EXPECT_EQ(FormatLearningOptions(again), FormatLearningOptions(o));
  EXPECT_EQ(audio::BandConditionsName(again.band), audio::BandConditionsName(o.band));
}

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
  bool heard;
  const char* conditions;  // as PROGRESS.CSV files the check
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class BandRun : public ProgramTest, public ::testing::WithParamInterface<RunCase> {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ResetSentText();
    LearningOptions = LearningOptionsState{};
  }
  void TearDown() override {
    LearningOptions = LearningOptionsState{};
    Settings = SettingsState{};
    ProgramTest::TearDown();
  }
};

TEST_P(BandRun, OnFromTheStartToTheEndOfTheRunAndFiledWithItsCheck) {
  const RunCase c = GetParam();
  WriteFileBytes(dir_ / kOptionsFileName, std::string("run groups 2\n") + c.options);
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
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_TRUE(bands[0].on);
    EXPECT_FALSE(bands[1].on);
    ASSERT_FALSE(tones.empty());
    EXPECT_LE(bands[0].atUs, tones.front().atUs);
    EXPECT_GE(bands[1].atUs, tones.back().atUs);
    EXPECT_EQ(audio::BandConditionsName(bands[0].conditions), c.conditions);
  } else {
    EXPECT_TRUE(bands.empty());
  }
  const HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
  ASSERT_EQ(h.records.size(), 1u);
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

}  // namespace
