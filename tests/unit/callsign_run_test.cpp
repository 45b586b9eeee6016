// SPDX-License-Identifier: GPL-3.0-or-later
// The callsign run on the simulated PC: the speed follows the learner,
// one repeat costs half the points, the result lists every call and the
// run is kept in the history.  The calls are read back from the tones.
#include "scoring/callsign_run.h"

#include <gtest/gtest.h>

#include <string>

#include "core/learning_options.h"
#include "core/settings.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "scoring/callsign_score.h"
#include "scoring/history.h"
#include "tests/common/morse_decode.h"
#include "training/callsigns.h"

namespace sim = plat::sim;

namespace {

struct SpeedCase {
  const char* name;
  int cpm;
  bool right, repeated;
  int next;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class CallSpeed : public testing::TestWithParam<SpeedCase> {};

TEST_P(CallSpeed, FollowsTheLearner) {
  EXPECT_EQ(NextCallCpm(GetParam().cpm, GetParam().right, GetParam().repeated), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Steps, CallSpeed,
                         testing::Values(SpeedCase{"RightIsFaster", 100, true, false, 105},
                                         SpeedCase{"WrongIsSlower", 100, false, false, 90},
                                         SpeedCase{"RightAfterARepeatKeepsTheSpeed", 100, true, true, 100},
                                         SpeedCase{"WrongAfterARepeatIsSlower", 100, false, true, 90},
                                         SpeedCase{"NeverAbove250", 248, true, false, 250},
                                         SpeedCase{"NeverBelow10", 15, false, false, 10}),
                         [](const testing::TestParamInfo<SpeedCase>& i) { return std::string(i.param.name); });

struct PointsCase {
  const char* name;
  const char* call;
  const char* typed;
  int cpm;
  bool repeated;
  int points;
};

void PrintTo(const PointsCase& c, std::ostream* os) { *os << c.name; }

class CallScore : public testing::TestWithParam<PointsCase> {};

TEST_P(CallScore, GrowsWithSpeedAndLength) {
  const PointsCase& c = GetParam();
  EXPECT_EQ(CallPoints(c.call, c.cpm, CallCopiedRight(c.call, c.typed), c.repeated), c.points);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CallScore,
    testing::Values(PointsCase{"FiveCharacters", "DL3XY", "DL3XY", 100, false, 50},
                    PointsCase{"TwiceTheSpeed", "DL3XY", "dl3xy", 200, false, 100},
                    PointsCase{"LongerCallWithEnding", "JA1ABC/QRP", "ja1abc/qrp", 100, false, 90},
                    PointsCase{"BlanksAroundCount", "K1AB", "  k1ab ", 100, false, 40},
                    PointsCase{"HeardAgainHalf", "DL3XY", "DL3XY", 110, true, 27},
                    PointsCase{"OneWrongCharacter", "DL3XY", "DL3XZ", 100, false, 0},
                    PointsCase{"EndingLeftOut", "G4ABC/P", "G4ABC", 100, false, 0},
                    PointsCase{"NothingTyped", "G4ABC", "", 100, false, 0}),
    [](const testing::TestParamInfo<PointsCase>& i) { return std::string(i.param.name); });

class CallsignRunTest : public ProgramTest {
 protected:
  // The call sent since the last look, read from the speaker's tones with
  // the dot of the speed it should have been sent at.
  static std::string HeardCall(int cpm, double* shortestMs = nullptr) {
    std::vector<wavtest::Tone> tones;
    double on = -1;
    for (const sim::ToneEvent& e : sim::Tones()) {
      const bool starts = e.kind == sim::ToneEvent::SpeakerOn || e.kind == sim::ToneEvent::SineOn;
      if (starts) on = static_cast<double>(e.atUs);
      else if (on >= 0) tones.push_back({on / 1000.0, static_cast<double>(e.atUs) / 1000.0}), on = -1;
    }
    sim::ClearTones();
    if (shortestMs) *shortestMs = morsetest::ShortestTone(tones);
    std::string call = morsetest::Decode(tones, wavtest::DotMsForCpm(cpm));
    for (char& c : call)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return call;
  }
  static int RowWith(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (Row(r).find(text) != std::string::npos) return r;
    return 0;
  }
};

// Right, right, wrong, then heard again and right: 60, 65, 70, 60 and 60
// cpm; Escape ends the run there.  The result lists the four calls, the
// history keeps the run with its score and top speed.
TEST_F(CallsignRunTest, SpeedsUpAfterRightDownAfterWrongAndScoresTheRepeatHalf) {
  std::string calls[4], repeatedCall, status2, status4, resultRow, summary;
  std::vector<std::function<void()>> steps;
  steps.push_back([] { sim::Type(" "); });  // the logo
  steps.push_back([] {
    Settings.cpm = 60;
    Settings.dotMs = DeriveDotMs(60);
    sim::ClearTones();
    sim::Extended(scan::kAltB);
  });
  steps.push_back([&] {
    calls[0] = HeardCall(60);
    sim::Type(calls[0] + "\r");
  });
  steps.push_back([&] {
    status2 = Row(RowWith("Call 2 of 50"));
    calls[1] = HeardCall(65);
    sim::Type(calls[1] + "\r");
  });
  steps.push_back([&] {
    calls[2] = HeardCall(70);
    sim::Type("Q\r");
  });
  steps.push_back([&] {
    status4 = Row(RowWith("Call 4 of 50"));
    calls[3] = HeardCall(60);
    sim::Type("\r");  // once more
  });
  steps.push_back([&] {
    repeatedCall = HeardCall(60);
    sim::Type(repeatedCall + "\r");
  });
  steps.push_back([&] {
    sim::ClearTones();
    sim::Type("\x1b");
  });
  steps.push_back([&] {
    summary = Row(RowWith("calls right"));
    const int row = RowWith(calls[2]);
    resultRow = row > 0 ? Row(row) : "";
    sim::Type(" ");
  });
  steps.push_back([] { sim::Extended(scan::kF10); });
  Steps(steps);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(StepsDone(), steps.size());
  for (const std::string& c : calls) EXPECT_TRUE(IsCallsignShape(c)) << c;
  EXPECT_EQ(repeatedCall, calls[3]);
  EXPECT_NE(status2.find("65 cpm"), std::string::npos) << status2;
  EXPECT_NE(status4.find("60 cpm"), std::string::npos) << status4;
  auto length = [](const std::string& c) { return static_cast<int>(c.size() - std::count(c.begin(), c.end(), '/')); };
  const int score = length(calls[0]) * 60 / 10 + length(calls[1]) * 65 / 10 + length(calls[3]) * 60 / 10 / 2;
  EXPECT_NE(summary.find("Score " + std::to_string(score) + "   3 of 4 calls right   top speed 65 cpm"),
            std::string::npos)
      << summary;
  EXPECT_NE(resultRow.find(calls[2]), std::string::npos);
  EXPECT_NE(resultRow.find("Q "), std::string::npos) << resultRow;
  HistoryRead h = ReadHistory((dir_ / kHistoryFile).string());
  ASSERT_EQ(h.records.size(), 1u);
  EXPECT_EQ(h.records[0].material, "calls");
  EXPECT_EQ(h.records[0].wordsSent, 4);
  EXPECT_EQ(h.records[0].wordsRight, 3);
  EXPECT_EQ(h.records[0].score, score);
  EXPECT_EQ(h.records[0].topCpm, 65);
  EXPECT_EQ(h.records[0].cpm, 60);
  EXPECT_EQ(Settings.cpm, 60) << "the speed of the settings is the learner's own again";
}

// A set without digits makes no call: the run says so and sends nothing.
TEST_F(CallsignRunTest, ASetWithoutDigitsSaysSoAndSendsNothing) {
  std::string said;
  Steps({[] { sim::Type(" "); },
         [] {
           Settings.characterSet = "abcdefgh";
           sim::ClearTones();
           sim::Extended(scan::kAltB);
         },
         [&] {
           said = Row(RowWith("a call needs a digit"));
           sim::Extended(scan::kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(said.empty());
  EXPECT_TRUE(sim::Tones().empty());
}

TEST(CallDays, KeepEachDaysBestScoreAndTopSpeed) {
  auto run = [](const char* date, int score, int top, const char* material = "calls") {
    CheckRecord r;
    r.date = date;
    r.material = material;
    r.score = score;
    r.topCpm = top;
    return r;
  };
  const std::vector<CallDay> days = CallDays({run("2027-01-01", 300, 120), run("2027-01-01", 500, 110),
                                              run("2027-01-01", 9999, 250, "words"), run("2027-01-02", 200, 140)});
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].runs, 2);
  EXPECT_EQ(days[0].bestScore, 500);
  EXPECT_EQ(days[0].topCpm, 120);
  EXPECT_EQ(days[1].bestScore, 200);
  EXPECT_EQ(days[1].topCpm, 140);
}

// The calls key with the timing of the learning options: the gaps between
// a call's characters are 4 dots in the program's own timing, 3 in the
// standard one, and stretched for a slower effective speed.
TEST_F(CallsignRunTest, CallsKeyWithTheLearningOptionsTiming) {
  struct Case {
    bool standard;
    int effectiveWpm;
    double gapDots;  // the shortest silence between two characters
  };
  // 120 cpm: a dot of 52 ms, 23.1 wpm; at 12 wpm effective the standard
  // gap between characters is 3 dots plus 3/19 of the stretch.
  const double stretch = (60000.0 / 12 - 50 * 52) / 52;
  bool first = true;
  for (const Case& c : {Case{false, 0, 4}, Case{true, 0, 3}, Case{true, 12, 3 + stretch * 3 / 19}}) {
    if (!first) TearDown(), SetUp();  // a fresh folder and PC for each case
    first = false;
    double shortestGap = 1e300;
    Steps({[] { sim::Type(" "); },
           [&] {
             Settings.cpm = 120;
             Settings.dotMs = DeriveDotMs(120);
             LearningOptions.standardTiming = c.standard;
             LearningOptions.effectiveWpm = c.effectiveWpm;
             sim::ClearTones();
             sim::Extended(scan::kAltB);
           },
           [&] {
             std::int64_t lastOff = -1;
             for (const sim::ToneEvent& e : sim::Tones()) {
               const bool on = e.kind == sim::ToneEvent::SpeakerOn || e.kind == sim::ToneEvent::SineOn;
               if (on && lastOff >= 0 && e.atUs - lastOff > 2 * 52000)
                 shortestGap = std::min(shortestGap, static_cast<double>(e.atUs - lastOff) / 52000.0);
               if (!on) lastOff = e.atUs;
             }
             sim::Type("\x1b");
           },
           [] { sim::Extended(scan::kF10); }});
    EXPECT_EQ(Run(), 0);
    EXPECT_NEAR(shortestGap, c.gapDots, 0.05) << "standard " << c.standard << ", effective " << c.effectiveWpm;
  }
}

}  // namespace
