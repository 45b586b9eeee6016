// SPDX-License-Identifier: GPL-3.0-or-later
// A paddle on the joystick device, held down at the prompt of the real
// binary: a FIFO stands in for the joystick (struct js_event), the sound is
// recorded with ZELTRAN_AUDIO=wav: and every element is measured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/wav.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

void Button(int fd, std::uint8_t number, bool closed) {
  js_event e{};
  e.type = JS_EVENT_BUTTON;
  e.number = number;
  e.value = closed ? 1 : 0;
  ASSERT_EQ(::write(fd, &e, sizeof e), static_cast<ssize_t>(sizeof e));
}

TEST(PaddleE2E, AHeldDashPaddleSendsADashEvery416Ms) {
  std::string tmpl = "/tmp/zeltran-e2e-paddle-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
  // 60 cpm, 600 Hz, device 1, paddle on (port flags 52h).
  const std::string cfg = {'\x00', '\x3C', '\x02', '\x58', '\x00', '\x00', '\x52',
                           '\x01', '\x00', '\x00', '\x01', 'e'};
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << cfg;
  const fs::path js = work / "js0";
  ASSERT_EQ(::mkfifo(js.c_str(), 0600), 0);
  // Held open for reading and writing, so the program's open does not wait
  // and the pipe never reads as ended.
  int fd = ::open(js.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const fs::path wav = work / "paddle.wav";
  double heldMs = 0;
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_AUDIO", "wav:" + wav.string()}, {"ZELTRAN_GAMEPORT", js.string()}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText(" cpm")) << s.Last().Dump();
    std::this_thread::sleep_for(500ms);  // the prompt's wait has begun
    auto pressed = std::chrono::steady_clock::now();
    Button(fd, 0, true);
    std::this_thread::sleep_for(1000ms);
    Button(fd, 0, false);
    heldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed).count();
    std::this_thread::sleep_for(800ms);  // the last dash and its silence
    s.SendKeys({"F10"});
    ASSERT_EQ(s.WaitExit(60s), 0) << s.Last().Dump();
  }
  ::close(fd);
  wavtest::WavFile w = wavtest::ReadWav(wav.string());
  ASSERT_TRUE(w.ok) << w.error;
  std::vector<wavtest::Tone> tones = wavtest::FindTones(w.samples);
  // A dash starts every 416 ms while the paddle is down: three in a second.
  // The program sees the release at the start of the next dash, so a hold
  // that the machine stretched past 1248 ms would give a fourth.
  const int expected = static_cast<int>(std::floor(heldMs / 416.0)) + 1;
  if (std::fabs(std::fmod(heldMs, 416.0)) < 60 || std::fabs(std::fmod(heldMs, 416.0) - 416) < 60)
    GTEST_SKIP() << "held " << heldMs << " ms, too near the start of a dash to tell";
  ASSERT_EQ(static_cast<int>(tones.size()), expected) << "held " << heldMs << " ms";
  const double samplesPerMs = w.rate / 1000.0;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    EXPECT_NEAR(tones[i].Length(), 312 * samplesPerMs, 1.0) << "dash " << i;
    if (i > 0) {
      EXPECT_NEAR(tones[i].on - tones[i - 1].on, 416 * samplesPerMs, 1.0) << "dash " << i;
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
