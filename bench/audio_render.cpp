// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the sample generator runs: seconds of Morse rendered per second
// of CPU, for each carrier and for silence, driven the way the playback
// thread drives it (one 1 ms period at a time).
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/random_groups.h"
#include "platform/audio/tone_timeline.h"
#include "tests/common/wav.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Result {
  double audioSeconds;
  double cpuSeconds;
};

// Keys text (or, with an empty text, renders silence for `silenceSec`),
// rendering one period at a time into a scratch buffer.
Result Run(audio::Wave wave, const std::string& text, int dotMs, double silenceSec) {
  audio::TimelineParams p;
  p.waves[audio::kSpeakerVoice] = wave;
  audio::Timeline tl;
  audio::ResetTimeline(tl, p);
  std::int16_t buf[48];
  auto pumpTo = [&](std::int64_t target) {
    while (tl.rendered < target) audio::RenderPcm16(tl, buf, 48);
  };
  auto wait = [&](int ms) { pumpTo(audio::AdvanceCursor(tl, static_cast<std::int64_t>(ms) * 48, tl.rendered)); };
  const double t0 = CpuSeconds();
  if (text.empty()) {
    pumpTo(static_cast<std::int64_t>(silenceSec * audio::kSampleRate));
  } else {
    wavtest::KeyMorse(
        text, dotMs, [&] { audio::SetTone(tl, audio::kSpeakerVoice, 600, tl.rendered); },
        [&] { audio::SetTone(tl, audio::kSpeakerVoice, 0, tl.rendered); }, wait);
  }
  const double cpu = CpuSeconds() - t0;
  return {static_cast<double>(tl.rendered) / audio::kSampleRate, cpu};
}

}  // namespace

int main() {
  const std::string text = RandomGroups(1500, 7);
  const int d = wavtest::DotMsForCpm(60);
  std::printf("audio_render: 48 kHz mono, 1 ms periods, random 5-letter groups at 60 cpm\n");
  struct Row {
    const char* name;
    audio::Wave wave;
    bool silent;
  };
  const Row rows[] = {{"square (speaker)", audio::Wave::Square, false},
                      {"staircase (DAC)", audio::Wave::Staircase, false},
                      {"silence", audio::Wave::Square, true}};
  for (const Row& r : rows) {
    const Result res = Run(r.wave, r.silent ? "" : text, d, 1500.0);
    std::printf("  %-18s %8.1f s of audio in %6.3f s CPU: %8.0f s of audio per CPU second (%.4f %% of a core in real time)\n",
                r.name, res.audioSeconds, res.cpuSeconds, res.audioSeconds / res.cpuSeconds,
                100.0 * res.cpuSeconds / res.audioSeconds);
  }
  return 0;
}
