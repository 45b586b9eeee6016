// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer behind the paddle on the simulated PC: what each mode keys for
// the classic paddle patterns, and every element and gap to the microsecond.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/learning_options.h"
#include "core/settings.h"
#include "morse/key_tone.h"
#include "morse/manual_key.h"
#include "morse/tone_output.h"
#include "platform/sim/sim.h"
#include "screen/time_of_day.h"

namespace sim = plat::sim;

namespace {

// Switch values: 14 the dash paddle, 13 the dot paddle, 12 both, 15 none.
struct KeyerCase {
  const char* name;
  KeyerMode mode;
  // (time in tenths of a dot, switches from then on)
  std::vector<std::pair<int, std::uint8_t>> script;
  const char* keyed;  // "." dot, "-" dash, "=" a hand dash
};

void PrintTo(const KeyerCase& c, std::ostream* os) { *os << c.name; }

// dot 0-10, dash 0-30, element silence 10 (tenths of a dot).
const KeyerCase kCases[] = {
    // Dash first, dot 2 tenths later; let go in the middle of the second dash.
    {"SqueezeLetGoInTheDashOfC_IambicA", KeyerMode::kIambicA, {{0, 14}, {2, 12}, {75, 15}}, "-.-"},
    {"SqueezeLetGoInTheDashOfC_IambicB", KeyerMode::kIambicB, {{0, 14}, {2, 12}, {75, 15}}, "-.-."},
    // Dot first; let go in the silence after the fourth element.
    {"SqueezeHeldAlternates_IambicA", KeyerMode::kIambicA, {{0, 13}, {1, 12}, {118, 15}}, ".-.-"},
    {"SqueezeHeldAlternates_IambicB", KeyerMode::kIambicB, {{0, 13}, {1, 12}, {118, 15}}, ".-.-."},
    {"SqueezeHeldAlternates_FromTheDash", KeyerMode::kIambicA, {{0, 14}, {1, 12}, {118, 15}}, "-.-."},
    // Dash held, dot closed during it and held, then let go: dots while both
    // are down (the dot was closed last), dashes again after.
    {"UltimaticKeysThePaddleClosedLast", KeyerMode::kUltimatic, {{0, 14}, {10, 12}, {96, 14}, {120, 15}}, "-...-"},
    {"UltimaticSqueezeFromTheDot", KeyerMode::kUltimatic, {{0, 13}, {5, 12}, {95, 15}}, ".--"},
    // Memory: the other paddle tapped and let go within an element.
    {"DotMemory_IambicA", KeyerMode::kIambicA, {{0, 14}, {5, 12}, {8, 14}, {10, 15}}, "-."},
    {"DashMemory_IambicA", KeyerMode::kIambicA, {{0, 13}, {3, 15}, {4, 14}, {6, 15}}, ".-"},
    {"DotMemory_Ultimatic", KeyerMode::kUltimatic, {{0, 14}, {5, 12}, {8, 14}, {10, 15}}, "-."},
    {"OnePaddleHeldRepeats", KeyerMode::kIambicA, {{0, 13}, {45, 15}}, "..."},
    {"OneDashPaddleHeldRepeats_IambicB", KeyerMode::kIambicB, {{0, 14}, {45, 15}}, "--"},
    // The bug: dots by themselves, the dash as long as it is held (33 tenths).
    {"BugDotsAreAutomatic", KeyerMode::kBug, {{0, 13}, {45, 15}}, "..."},
    {"BugDashIsAHandKey", KeyerMode::kBug, {{0, 14}, {33, 15}}, "="},
    {"BugDotClosedDuringAHandDash", KeyerMode::kBug, {{0, 14}, {20, 12}, {22, 14}, {33, 15}}, "=."},
};

class KeyerTest : public ::testing::TestWithParam<std::tuple<KeyerCase, int>> {};

TEST_P(KeyerTest, KeysTheElementsOfThePatternExactlyTimed) {
  const auto& [c, dot] = GetParam();
  sim::Reset();
  Settings = SettingsState{};
  InitMorseEngine();
  Settings.dotMs = static_cast<std::int16_t>(dot);
  Settings.paddle = true;
  LearningOptions = LearningOptionsState{};
  LearningOptions.keyer = c.mode;
  LastTimeOfDay = {10, 0, 0, 0};
  const std::int64_t t0 = sim::NowUs() / 1000;
  for (auto [tenths, s] : c.script) sim::SwitchesAt(t0 + tenths * dot / 10, s);
  StartKeyEdgeRecording();
  PollManualKey();
  const std::vector<KeyEdge> edges = StopKeyEdgeRecording();
  const std::vector<sim::ToneEvent>& t = sim::Tones();
  ASSERT_EQ(t.size() % 2, 0u);
  std::string keyed;
  const std::int64_t dotUs = dot * 1000LL;
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
    ASSERT_EQ(t[i].kind, sim::ToneEvent::SpeakerOn);
    const std::int64_t len = t[i + 1].atUs - t[i].atUs;
    if (len == dotUs) keyed += '.';
    else if (len == 3 * dotUs) keyed += '-';
    else keyed += '=';
    if (c.mode != KeyerMode::kBug && i > 0) {
      // Automatic elements follow one another after exactly one dot.
      EXPECT_EQ(t[i].atUs - t[i - 1].atUs, dotUs) << "silence before element " << i / 2;
    }
  }
  EXPECT_EQ(keyed, c.keyed);
  if (std::string(c.keyed).find('=') != std::string::npos) {
    // The hand dash sounds from the closure to the release, to the millisecond.
    EXPECT_EQ(t[1].atUs - t[0].atUs, 33 * dot / 10 * 1000LL);
  }
  // The coach's record holds the same edges, on the keyer's count.
  ASSERT_EQ(edges.size(), t.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    EXPECT_EQ(edges[i].down, i % 2 == 0);
    EXPECT_EQ((edges[i].ms - edges[0].ms) * 1000, t[i].atUs - t[0].atUs) << "edge " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyerTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(25, 60, 104)),
                         [](const ::testing::TestParamInfo<std::tuple<KeyerCase, int>>& i) {
                           return std::string(std::get<0>(i.param).name) + "_dot" +
                                  std::to_string(std::get<1>(i.param)) + "ms";
                         });

// With the keyer off the paddle keys as it always has: one element a poll,
// and a squeeze keys nothing.
TEST(KeyerOff, ThePaddleKeysOneElementAPollAndASqueezeNothing) {
  for (int s : {14, 13, 12}) {
    sim::Reset();
    Settings = SettingsState{};
    InitMorseEngine();
    Settings.dotMs = 60;
    Settings.paddle = true;
    LearningOptions = LearningOptionsState{};
    sim::SwitchesAt(0, static_cast<std::uint8_t>(s));
    StartKeyEdgeRecording();
    PollManualKey();
    const std::vector<KeyEdge> edges = StopKeyEdgeRecording();
    EXPECT_EQ(sim::Tones().size(), s == 12 ? 0u : 2u) << s;
    // The coach's record: the element's own length from its start.
    ASSERT_EQ(edges.size(), s == 12 ? 0u : 2u) << s;
    if (s != 12) {
      EXPECT_EQ(edges[1].ms - edges[0].ms, s == 14 ? 180 : 60);
    }
  }
}

TEST(KeyerOption, IsKeptInTheOptionsFileAndOlderFilesReadAsOff) {
  for (int m = 0; m < kKeyerModeCount; ++m) {
    LearningOptionsState o;
    o.keyer = static_cast<KeyerMode>(m);
    EXPECT_EQ(ParseLearningOptions(FormatLearningOptions(o)).keyer, o.keyer) << KeyerModeWord(o.keyer);
  }
  EXPECT_EQ(ParseLearningOptions("draw free\nrun endless\ndrill on\n").keyer, KeyerMode::kOff);
  EXPECT_EQ(ParseLearningOptions("keyer iambic-b\nkeyer sideways\n").keyer, KeyerMode::kIambicB);
}

}  // namespace
