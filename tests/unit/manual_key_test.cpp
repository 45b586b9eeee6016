#include <gtest/gtest.h>

#include "app/command_loop.h"
#include "morse/manual_key.h"
#include "morse/tone_output.h"
#include "platform/sim/sim.h"
#include "settings/settings.h"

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
  Settings.device = 3;
  Settings.paddle = true;
  sim::SwitchesAt(0, 14);
  sim::SwitchesAt(300, 15);
  PollManualKey();
  EXPECT_TRUE(sim::Tones().empty());
}

}  // namespace
