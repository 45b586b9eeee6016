// The real-time tier: the Linux backend plays through ALSA's "pulse" PCM
// into a private PulseAudio server's null sink, parec records the sink's
// monitor, and the recording is measured.  Run it under
// scripts/with-pulse.sh, which starts that server; elsewhere it is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"
#include "tests/common/wav.h"

namespace {

using Clock = std::chrono::steady_clock;

void Key(const std::string& text, int d, int hz, bool sine) {
  for (char c : text) {
    if (c == ' ') {
      plat::Delay(5 * d);
      continue;
    }
    for (const char* p = wavtest::MorseElements(c); p && *p; ++p) {
      sine ? plat::SineOn(hz) : plat::SpeakerOn(hz);
      plat::Delay(*p == '-' ? 3 * d : d);
      sine ? plat::SineOff() : plat::SpeakerOff();
      plat::Delay(d);
    }
    plat::Delay(3 * d);
  }
}

// parec on the private server's monitor, writing a WAV file.
pid_t StartParec(const std::string& path) {
  const char* mon = std::getenv("ZELTRAN_PULSE_MONITOR");
  const std::string monitor = mon && *mon ? mon : "@DEFAULT_MONITOR@";
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("parec", "parec", "-d", monitor.c_str(), "--latency-msec=5", "--rate=48000", "--channels=1", "--format=s16le",
           "--file-format=wav", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

TEST(SoundPulse, RecordedMorseThroughPulseIsExact) {
  if (!std::getenv("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set: run under scripts/with-pulse.sh";
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zeltran-pulse-" + std::to_string(getpid()) + ".wav";

  const auto spawned = Clock::now();
  const pid_t parec = StartParec(path);
  ASSERT_GT(parec, 0);
  // Let the recorder run before anything plays (the null sink renders ahead
  // of a fresh recorder and stalls the first write otherwise).
  std::this_thread::sleep_for(std::chrono::seconds(2));

  setenv("ZELTRAN_AUDIO", "alsa:pulse", 1);
  plat::SoundInit();
  ASSERT_EQ(plat::SoundStatus(), "");
  const int d = wavtest::DotMsForCpm(125);
  const auto firstCall = Clock::now();
  Key("PARIS", d, 600, false);
  Key("MOE", d, 700, true);
  // Idle long enough for the stream to be stopped, then a held tone: the
  // restarted stream keeps the lengths too.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  plat::SpeakerOn(600);
  plat::Delay(120);
  plat::SpeakerOff();
  plat::Delay(200);
  plat::SoundShutdown();
  unsetenv("ZELTRAN_AUDIO");

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(parec, SIGINT);
  int status = 0;
  waitpid(parec, &status, 0);

  // The recording is kept when something is wrong with it.
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      if (::testing::Test::HasFailure())
        std::printf("recording kept: %s\n", path.c_str());
      else
        unlink(path.c_str());
    }
  } cleanup{path};
  const wavtest::WavFile w = wavtest::ReadWav(path);
  ASSERT_TRUE(w.ok) << w.error;
  ASSERT_EQ(w.rate, 48000);

  // Auto: the square tones are told from the staircase ones by their shape,
  // and the staircase's pitch is found from the recording.
  const auto tones = wavtest::FindTones(w.samples);
  std::int64_t parisTotal = 0;
  std::vector<wavtest::Interval> nominal = wavtest::NominalTones("PARIS", d, &parisTotal);
  for (auto iv : wavtest::NominalTones("MOE", d)) nominal.push_back({iv.on + parisTotal, iv.off + parisTotal});
  ASSERT_EQ(tones.size(), nominal.size() + 1) << "tones recorded";
  const std::vector<wavtest::Tone> keyed(tones.begin(), tones.end() - 1);
  const auto err = wavtest::CompareTones(keyed, nominal);
  // Both ends at 48 kHz, no resampling: the recording is the samples played.
  EXPECT_LT(err.maxTone, 1.0);
  EXPECT_LT(err.maxGap, 1.0);
  EXPECT_NEAR(tones.back().Length(), 120 * 48, 1.0);

  // Latency, loosely: the first tone was recorded within half a second of
  // when it was asked for, counting from the recorder's start.
  const double askedMs = std::chrono::duration<double, std::milli>(firstCall - spawned).count();
  const double heardMs = tones[0].on / 48;
  EXPECT_GT(heardMs, askedMs - 500);
  EXPECT_LT(heardMs, askedMs + 500);
  std::printf("through pulse: worst tone error %.3f, gap error %.3f samples; first tone recorded %.1f ms after "
              "the recorder was started, asked for at %.1f ms\n",
              err.maxTone, err.maxGap, heardMs, askedMs);
  std::fflush(stdout);
}

}  // namespace
