// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux sound backend compiled as a build without the sound libraries
// compiles it (no libpulse, no libasound): choosing one of the outputs left
// out says so, naming the ZELTRAN_AUDIO value, and the waits still keep
// time; the outputs that need no library work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/sound_report_texts.h"
#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"

namespace plat {
void Present() {}  // no screen here
}  // namespace plat

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kAheadMs = audio::TimelineParams{}.aheadSamples / double(audio::kSamplesPerMs);

TEST(SoundWithoutLibraries, ChoosingAnOutputLeftOutSaysSo) {
  const std::string wav = "/tmp/zeltran-silent-" + std::to_string(getpid()) + ".wav";
  const struct {
    std::string mode;
    std::string status;
  } cases[] = {
      {"pulse",
       "This zeltran is built without the sound server output (ZELTRAN_AUDIO=pulse): Morse is timed but silent."},
      {"pulse:zeltran",
       "This zeltran is built without the sound server output (ZELTRAN_AUDIO=pulse:zeltran): Morse is timed but "
       "silent."},
      {"alsa:default",
       "This zeltran is built without the ALSA output (ZELTRAN_AUDIO=alsa:default): Morse is timed but silent."},
      {"auto", "This zeltran is built without sound outputs (ZELTRAN_AUDIO=auto): Morse is timed but silent."},
      {"wav:" + wav, ""},
      {"none", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("ZELTRAN_AUDIO", c.mode.c_str(), 1);
    plat::SoundInit(plat::ReadHostConfig());
    EXPECT_EQ(SoundLine(plat::SoundStatus()), c.status);
    const auto t0 = Clock::now();
    plat::SpeakerOn(600);
    plat::Delay(100);
    plat::SpeakerOff();
    plat::Delay(50);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_GE(ms, 150 - kAheadMs - 5);
    EXPECT_EQ(SoundLine(plat::TakeSoundNotice()), "");
    plat::SoundShutdown();
  }
  unsetenv("ZELTRAN_AUDIO");
  unlink(wav.c_str());
}

}  // namespace
