// SPDX-License-Identifier: GPL-3.0-or-later
// What the sample generator costs: microseconds of CPU per second of audio,
// for a tone held, for silence and for a tone keyed half the time (100 ms on,
// 100 ms off), for each carrier, as 16-bit PCM and as float, in blocks of
// 4800 samples (a sound server's queue generated again from an edge on is
// of that size).  A last row drives the timeline the way the sound-server
// output does: generated 300 ms ahead of a device that takes 10 ms at a
// time, every edge landing among generated samples and taken back with
// TakeRewrite.  Each figure is the best of several runs on this thread.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/audio/tone_timeline.h"

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum class Pattern { Held, Silent, Half };

constexpr int kBlock = 4800;          // samples per call, and between two edges
constexpr int kSecondsPerRun = 60;    // audio generated in one run
constexpr int kRuns = 7;              // the best of these is printed

// Generates kSecondsPerRun of audio and returns the CPU it took per second
// of audio, in microseconds.
double BlocksRun(audio::Wave wave, int voice, Pattern pattern, bool pcm) {
  audio::TimelineParams p;
  p.waves[voice] = wave;
  audio::Timeline tl;
  audio::ResetTimeline(tl, p);
  std::vector<std::int16_t> pcmBuf(kBlock);
  std::vector<float> floatBuf(kBlock);
  const int blocks = kSecondsPerRun * p.sampleRate / kBlock;
  const double t0 = ThreadCpuSeconds();
  for (int k = 0; k < blocks; ++k) {
    int hz = 0;
    if (pattern == Pattern::Held) hz = 600;
    if (pattern == Pattern::Half) hz = (k % 2 == 0) ? 600 : 0;
    audio::SetTone(tl, voice, hz, tl.rendered);
    audio::AdvanceCursor(tl, kBlock, tl.rendered);
    if (pcm)
      audio::RenderPcm16(tl, pcmBuf.data(), kBlock);
    else
      audio::RenderSamples(tl, floatBuf.data(), kBlock);
  }
  const double cpu = ThreadCpuSeconds() - t0;
  const double audioSeconds = static_cast<double>(tl.rendered) / p.sampleRate;
  // Keep the output alive so the work is not optimised away.
  volatile std::int16_t sink = pcmBuf[kBlock / 2];
  volatile float sinkF = floatBuf[kBlock / 2];
  (void)sink;
  (void)sinkF;
  return 1e6 * cpu / audioSeconds;
}

// The sound-server way: the device takes 10 ms at a time, the generator
// stays 300 ms ahead of it, the program keys 100 ms on and 100 ms off, and
// every edge makes the generator wind back and generate again.
double AheadRun(audio::Wave wave, int* rewrites) {
  audio::TimelineParams p;
  p.waves[audio::kSpeakerVoice] = wave;
  audio::Timeline tl;
  audio::ResetTimeline(tl, p);
  tl.rewritable = true;
  constexpr int kPeriod = 480;
  constexpr int kAhead = 14400;
  std::vector<std::int16_t> buf(kAhead + kPeriod);
  *rewrites = 0;
  auto fill = [&] {
    if (audio::TakeRewrite(tl) >= 0) ++*rewrites;
    const std::int64_t end = tl.fixed + kAhead;
    while (tl.rendered < end) {
      const int n = static_cast<int>(std::min<std::int64_t>(end - tl.rendered, static_cast<std::int64_t>(buf.size())));
      audio::RenderPcm16(tl, buf.data(), n);
    }
  };
  const std::int64_t total = static_cast<std::int64_t>(kSecondsPerRun) * p.sampleRate;
  const double t0 = ThreadCpuSeconds();
  bool on = false;
  while (tl.fixed < total) {
    on = !on;
    audio::SetTone(tl, audio::kSpeakerVoice, on ? 600 : 0, tl.fixed);
    fill();
    const std::int64_t until = audio::AdvanceCursor(tl, 4800, tl.fixed);
    while (tl.fixed < until) {
      fill();
      audio::SetFixed(tl, tl.fixed + kPeriod);
    }
  }
  const double cpu = ThreadCpuSeconds() - t0;
  volatile std::int16_t sink = buf[kPeriod];
  (void)sink;
  return 1e6 * cpu / (static_cast<double>(tl.fixed) / p.sampleRate);
}

template <typename F>
double Best(F run) {
  double best = 1e300;
  for (int r = 0; r < kRuns; ++r) best = std::min(best, run());
  return best;
}

}  // namespace

int main() {
  std::printf("tone_generator: 48 kHz, 600 Hz, blocks of %d samples, %d s of audio per run, best of %d runs\n",
              kBlock, kSecondsPerRun, kRuns);
  std::printf("  microseconds of CPU per second of audio\n");
  std::printf("  %-22s %12s %12s %12s %12s %12s %12s\n", "carrier", "held pcm16", "silent pcm16", "half pcm16",
              "held float", "silent float", "half float");
  struct Row {
    const char* name;
    audio::Wave wave;
    int voice;
  };
  const Row rows[] = {{"square (speaker)", audio::Wave::Square, audio::kSpeakerVoice},
                      {"staircase (DAC)", audio::Wave::Staircase, audio::kDacVoice},
                      {"sine", audio::Wave::Sine, audio::kSpeakerVoice},
                      {"flat", audio::Wave::Flat, audio::kSpeakerVoice}};
  for (const Row& r : rows) {
    double v[6];
    int i = 0;
    for (bool pcm : {true, false})
      for (Pattern pat : {Pattern::Held, Pattern::Silent, Pattern::Half})
        v[i++] = Best([&] { return BlocksRun(r.wave, r.voice, pat, pcm); });
    std::printf("  %-22s %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", r.name, v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  for (audio::Wave w : {audio::Wave::Square, audio::Wave::Sine}) {
    int rewrites = 0;
    const double us = Best([&] { return AheadRun(w, &rewrites); });
    std::printf("  %-22s %12.1f us per second of audio, 300 ms ahead, %d rewrites per run\n",
                w == audio::Wave::Square ? "square, ahead" : "sine, ahead", us, rewrites);
  }
  return 0;
}
