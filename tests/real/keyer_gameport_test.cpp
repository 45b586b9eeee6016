// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer behind the paddle on the real backend: the paddles are joystick
// buttons written to a FIFO that stands in for the joystick device, at
// times of the test's own clock, and the keying is recorded with wav: and
// measured to the sample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/learning_options.h"
#include "core/settings.h"
#include "morse/manual_key.h"
#include "morse/tone_output.h"
#include "platform/host.h"
#include "platform/linux/gameport_backend.h"
#include "platform/linux/sound_backend.h"
#include "tests/common/wav.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Buttons: 0 the dash paddle, 1 the dot paddle.
struct PaddleEvent {
  int tenths;  // of a dot, from the first
  int button;
  bool closed;
};

struct KeyerWavCase {
  const char* name;
  KeyerMode mode;
  std::vector<PaddleEvent> events;
  const char* keyed;  // "." dot, "-" dash, "=" a hand dash
};

void PrintTo(const KeyerWavCase& c, std::ostream* os) { *os << c.name; }

// Every change lies half an element from the nearest edge of an element
// (five tenths of a dot), so the machine's scheduling cannot move it
// across one.
const KeyerWavCase kCases[] = {
    {"SqueezeLetGoInTheDashOfC_IambicA", KeyerMode::kIambicA, {{0, 0, true}, {2, 1, true}, {75, 0, false}, {75, 1, false}}, "-.-"},
    {"SqueezeLetGoInTheDashOfC_IambicB", KeyerMode::kIambicB, {{0, 0, true}, {2, 1, true}, {75, 0, false}, {75, 1, false}}, "-.-."},
    {"SqueezeHeldAlternates_IambicA", KeyerMode::kIambicA, {{0, 1, true}, {1, 0, true}, {125, 0, false}, {125, 1, false}}, ".-.-."},
    {"UltimaticKeysThePaddleClosedLast", KeyerMode::kUltimatic, {{0, 0, true}, {10, 1, true}, {85, 1, false}, {115, 0, false}}, "-...-"},
    {"DotMemory_IambicA", KeyerMode::kIambicA, {{0, 0, true}, {8, 1, true}, {14, 1, false}, {20, 0, false}}, "-."},
    {"BugDotsAutomaticDashByHand", KeyerMode::kBug, {{0, 1, true}, {45, 1, false}, {70, 0, true}, {103, 0, false}}, "...="},
};

class KeyerGamePort : public ::testing::TestWithParam<std::tuple<KeyerWavCase, int>> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-keyer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const fs::path js = dir_ / "js0";
    ASSERT_EQ(::mkfifo(js.c_str(), 0600), 0);
    fd_ = ::open(js.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
    wav_ = (dir_ / "keyer.wav").string();
    ::setenv("ZELTRAN_GAMEPORT", js.c_str(), 1);
    ::setenv("ZELTRAN_AUDIO", ("wav:" + wav_).c_str(), 1);
    plat::GamePortStart(plat::ReadHostConfig());
    plat::SoundInit(plat::ReadHostConfig());
  }
  void TearDown() override {
    plat::SoundShutdown();
    plat::GamePortStop();
    ::unsetenv("ZELTRAN_GAMEPORT");
    ::unsetenv("ZELTRAN_AUDIO");
    LearningOptions = LearningOptionsState{};
    if (fd_ >= 0) ::close(fd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Button(int number, bool closed) {
    js_event e{};
    e.type = JS_EVENT_BUTTON;
    e.number = static_cast<std::uint8_t>(number);
    e.value = closed ? 1 : 0;
    ASSERT_EQ(::write(fd_, &e, sizeof e), static_cast<ssize_t>(sizeof e));
  }
  fs::path dir_;
  std::string wav_;
  int fd_ = -1;
};

TEST_P(KeyerGamePort, KeysThePatternWithElementsAndGapsExactToTheSample) {
  const auto& [c, dot] = GetParam();
  Settings = SettingsState{};
  InitMorseEngine();
  Settings.device = 1;
  Settings.toneHz = 600;
  Settings.dotMs = static_cast<std::int16_t>(dot);
  Settings.paddle = true;
  LearningOptions = LearningOptionsState{};
  LearningOptions.keyer = c.mode;

  plat::Delay(200);  // the recording has begun
  bool done = false;
  std::thread paddles([&] {
    const auto start = Clock::now();
    for (const PaddleEvent& e : c.events) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(e.tenths * dot * 100));
      Button(e.button, e.closed);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(6 * dot));
    done = true;
  });
  // The command loop's part: poll the key, and wait a little while nothing
  // is closed.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!done && Clock::now() < deadline) {
    PollManualKey();
    if (GamePortButtons() == 15) plat::Delay(2);
  }
  paddles.join();
  plat::Delay(100);
  plat::SoundShutdown();

  const wavtest::WavFile w = wavtest::ReadWav(wav_);
  ASSERT_TRUE(w.ok) << w.error;
  const std::vector<wavtest::Tone> tones = wavtest::FindTones(w.samples);
  const double perMs = w.rate / 1000.0;
  std::string keyed;
  for (const wavtest::Tone& t : tones) {
    if (std::abs(t.Length() - dot * perMs) <= 1.0) keyed += '.';
    else if (std::abs(t.Length() - 3 * dot * perMs) <= 1.0) keyed += '-';
    else keyed += '=';
  }
  ASSERT_EQ(keyed, c.keyed);
  for (std::size_t i = 1; i < tones.size(); ++i) {
    if (keyed[i] == '=' || keyed[i - 1] == '=' || (c.mode == KeyerMode::kBug && keyed[i - 1] != '.')) continue;
    // One automatic element after another: exactly one dot of silence.
    EXPECT_NEAR(tones[i].on - tones[i - 1].off, dot * perMs, 1.0) << "before element " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyerGamePort, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(60, 90)),
                         [](const ::testing::TestParamInfo<std::tuple<KeyerWavCase, int>>& i) {
                           return std::string(std::get<0>(i.param).name) + "_dot" + std::to_string(std::get<1>(i.param)) + "ms";
                         });

}  // namespace
