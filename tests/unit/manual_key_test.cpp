// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/settings.h"
#include "morse/manual_key.h"
#include "morse/tone_output.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"
#include "screen/pointer.h"
#include "screen/time_of_day.h"

namespace sim = plat::sim;

namespace {

class ManualKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    Settings = SettingsState{};
    InitMorseEngine();
    Settings.dotMs = 104;
    IdleStamp = 0;
    LastTimeOfDay = {10, 0, 0, 0};  // 36000 s
  }
};

TEST_F(ManualKeyTest, PatternsAndWhatTheySound) {
  struct Case {
    std::uint8_t switches;
    bool paddle;
    int tones;          // speaker tones sounded
    int firstLengthMs;  // length of the first, 0 if none
    bool stamps;
  };
  // Straight-key closures are held 300 ms; paddles give one element.
  const Case cases[] = {
      {15, false, 0, 0, false}, {14, false, 1, 300, true}, {13, false, 1, 300, true},
      {10, false, 1, 300, true}, {6, false, 1, 300, true}, {12, false, 0, 0, true},
      {11, false, 0, 0, true},  {14, true, 1, 312, true},  {13, true, 1, 104, true},
      {10, true, 1, 300, true}, {6, true, 1, 300, true},   {12, true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Settings.paddle = c.paddle;
    sim::SwitchesAt(0, c.switches);
    sim::SwitchesAt(300, 15);
    PollManualKey();
    std::vector<sim::ToneEvent> t = sim::Tones();
    EXPECT_EQ(static_cast<int>(t.size()), 2 * c.tones) << int(c.switches) << " paddle " << c.paddle;
    if (c.tones > 0 && t.size() >= 2) {
      EXPECT_EQ(t[0].kind, sim::ToneEvent::SpeakerOn);
      EXPECT_EQ((t[1].atUs - t[0].atUs) / 1000, c.firstLengthMs) << int(c.switches);
    }
    EXPECT_EQ(IdleStamp, c.stamps ? 36000u : 0u) << int(c.switches);
  }
}

TEST_F(ManualKeyTest, HeldToneUsesTheSpeakerOnControllerAndKeyerDevices) {
  for (int device : {1, 3, 5}) {
    SetUp();
    Settings.device = static_cast<std::int16_t>(device);
    sim::SwitchesAt(0, 14);
    sim::SwitchesAt(250, 15);
    PollManualKey();
    ASSERT_EQ(sim::Tones().size(), 2u) << device;
    EXPECT_EQ(sim::Tones()[0].kind, sim::ToneEvent::SpeakerOn);
  }
  // The DAC devices sound the sine staircase; device 4 keys DTR.
  SetUp();
  Settings.device = 2;
  sim::SwitchesAt(0, 14);
  sim::SwitchesAt(250, 15);
  PollManualKey();
  ASSERT_EQ(sim::Tones().size(), 2u);
  EXPECT_EQ(sim::Tones()[0].kind, sim::ToneEvent::SineOn);
  SetUp();
  Settings.device = 4;
  sim::SwitchesAt(0, 14);
  sim::SwitchesAt(250, 15);
  PollManualKey();
  EXPECT_TRUE(sim::Tones().empty());
  ASSERT_EQ(sim::LineChanges().size(), 2u);
  EXPECT_TRUE(sim::LineChanges()[0].dtr);
  EXPECT_FALSE(sim::LineChanges()[1].dtr);
  EXPECT_EQ(sim::LineChanges()[1].atUs - sim::LineChanges()[0].atUs, 250000);
}

TEST_F(ManualKeyTest, PaddlesOnTheControllerSoundNothing) {
  // The same paddle on the speaker sounds its dash: the poll does see it.
  for (int device : {1, 3}) {
    SetUp();
    Settings.device = static_cast<std::int16_t>(device);
    Settings.paddle = true;
    sim::SwitchesAt(0, 14);
    sim::SwitchesAt(300, 15);
    PollManualKey();
    EXPECT_EQ(sim::Tones().empty(), device == 3) << "device " << device;
  }
}

// The key at the prompt of the whole program: the command loop's wait polls
// it, sounds it, and counts it as activity for the idle screen.
class ManualKeyAtThePrompt : public ProgramTest {
 protected:
  static constexpr std::uint8_t kF10 = scan::kF10;
  static std::int64_t NowMs() { return sim::NowUs() / 1000; }
};

TEST_F(ManualKeyAtThePrompt, AHeldPaddleGivesOneElementPerPass) {
  struct Case {
    const char* name;
    bool paddle;
    int device;
    std::uint8_t switches;
    int holdMs;
    int elements;   // speaker tones sounded
    int lengthMs;   // each
    int periodMs;   // from one start to the next
  };
  // 60 cpm: a dot is 104 ms and every element is followed by a dot of
  // silence, so a held dash paddle starts a dash every 416 ms.
  const Case cases[] = {
      {"dash paddle 1 s", true, 1, 14, 1000, 3, 312, 416},
      {"dash paddle 2 s", true, 1, 14, 2000, 5, 312, 416},
      {"dot paddle 1 s", true, 1, 13, 1000, 5, 104, 208},
      {"both paddles", true, 1, 12, 1000, 0, 0, 0},
      {"dash paddle on the controller", true, 3, 14, 1000, 0, 0, 0},
      {"straight key", false, 1, 14, 1000, 1, 1000, 0},
      {"switches 0 and 2 in paddle mode", true, 1, 10, 1000, 1, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    std::int64_t closedAt = -1;
    int waitsAtClosure = 0, waitsAfter = 0;
    Steps({[] { sim::Type("x"); },
           [&] {
             Settings.paddle = c.paddle;
             Settings.device = static_cast<std::int16_t>(c.device);
             sim::ClearTones();
             closedAt = NowMs();
             waitsAtClosure = sim::WaitCount();
             sim::SwitchesAt(closedAt, c.switches);
             sim::SwitchesAt(closedAt + c.holdMs, 15);
           },
           [&] {
             waitsAfter = sim::WaitCount();
             sim::Extended(kF10);
           }});
    ASSERT_EQ(Run(), 0);
    std::vector<sim::ToneEvent> t = sim::Tones();
    EXPECT_EQ(static_cast<int>(t.size()), 2 * c.elements);
    if (static_cast<int>(t.size()) != 2 * c.elements) continue;
    for (int i = 0; i < c.elements; ++i) {
      EXPECT_EQ(t[2 * i].kind, sim::ToneEvent::SpeakerOn);
      EXPECT_EQ((t[2 * i + 1].atUs - t[2 * i].atUs) / 1000, c.lengthMs) << "element " << i;
      EXPECT_EQ(t[2 * i].atUs / 1000 - closedAt, i * c.periodMs) << "element " << i;
    }
    // The loop blocks while the switches do not change: a held pattern
    // that sounds nothing, or sounds through the controller, is no spin.
    EXPECT_LE(waitsAfter - waitsAtClosure, 4);
  }
}

TEST_F(ManualKeyAtThePrompt, EveryClosureRestartsTheIdleTimeout) {
  struct Closure {
    int atMs, holdMs;  // from the prompt
  };
  struct Case {
    const char* name;
    bool paddle;
    std::vector<Closure> closures;
    int idleAtMs;  // 45 s after the end of the last activity
  };
  std::vector<Closure> taps;
  for (int at = 3000; at <= 60000; at += 3000) taps.push_back({at, 100});
  const Case cases[] = {
      {"no closure", false, {}, 45000},
      {"one tap at 20 s", false, {{20000, 150}}, 65150},
      {"taps every 3 s up to 60 s", false, taps, 105100},
      {"two taps", false, {{10000, 100}, {30000, 100}}, 75100},
      {"a paddle dot at 20 s", true, {{20000, 100}}, 65208},
      {"a key held from 20 s to 70 s", false, {{20000, 50000}}, 115000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Reset();
    std::int64_t prompt = -1, idleAt = -1;
    int phase = 0;
    sim::OnIdle([&] {
      switch (phase) {
        case 0:  // the logo
          sim::Type("x");
          break;
        case 1:  // the prompt
          Settings.paddle = c.paddle;
          prompt = NowMs();
          for (const Closure& k : c.closures) {
            sim::SwitchesAt(prompt + k.atMs, 14);
            sim::SwitchesAt(prompt + k.atMs + k.holdMs, 15);
          }
          break;
        case 2:  // let every wait at the prompt run out until the idle screen runs
          if (PendingCommand != 79) return false;
          idleAt = NowMs();
          sim::Extended(kF10);  // ends the idle screen
          break;
        case 3:
          sim::Extended(kF10);
          break;
        default:
          return false;
      }
      ++phase;
      return true;
    });
    ASSERT_EQ(Run(), 0);
    ASSERT_GE(idleAt, 0);
    // The stamp holds whole seconds.
    EXPECT_GE(idleAt - prompt, c.idleAtMs - 1000);
    EXPECT_LE(idleAt - prompt, c.idleAtMs + 100);
  }
}

}  // namespace
