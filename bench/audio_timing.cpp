// SPDX-License-Identifier: GPL-3.0-or-later
// Element timing in the audio written, and the CPU that sending costs.
//
//  1. Offline: long random texts at 10, 60 and 250 cpm through the timeline,
//     the program waking late after each wait by a random amount (within the
//     timeline's margin, and then beyond it); every tone and gap measured
//     between 50 % points against its nominal length.
//  2. Real time through the Linux backend: ~10 s of sending at 60 cpm into
//     wav:FILE (measured the same way) and into none, with the CPU time that
//     the process used (getrusage) against the wall time; then the CPU used
//     while idle.  With PULSE_SERVER set (scripts/with-pulse.sh) also through
//     a stream on that server and through ALSA's "pulse" PCM.
// Prints figures; asserts nothing.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/random_groups.h"
#include "core/sound_report_texts.h"
#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"
#include "tests/common/platform_keying.h"
#include "tests/common/wav.h"

namespace {

struct Errors {
  std::size_t tones = 0, expected = 0;
  double maxTone = 0, maxGap = 0, meanAbs = 0;
  std::size_t over1 = 0;  // tones and gaps off by a sample or more
};

Errors Measure(const std::vector<std::int16_t>& s, const std::string& text, int d) {
  Errors e;
  const auto tones = wavtest::FindTones(s);
  const auto nominal = wavtest::NominalTones(text, d);
  e.tones = tones.size();
  e.expected = nominal.size();
  const std::size_t n = std::min(tones.size(), nominal.size());
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double te = std::abs(tones[i].Length() - static_cast<double>(nominal[i].off - nominal[i].on));
    e.maxTone = std::max(e.maxTone, te);
    sum += te;
    ++count;
    e.over1 += te >= 1.0;
    if (i + 1 < n) {
      const double ge =
          std::abs(tones[i + 1].on - tones[i].off - static_cast<double>(nominal[i + 1].on - nominal[i].off));
      e.maxGap = std::max(e.maxGap, ge);
      sum += ge;
      ++count;
      e.over1 += ge >= 1.0;
    }
  }
  e.meanAbs = count ? sum / static_cast<double>(count) : 0;
  return e;
}

void PrintErrors(const char* what, const Errors& e) {
  std::printf("  %-44s %6zu tones (%zu keyed)  max |error| tone %.3f, gap %.3f samples, mean %.4f, >=1 sample: %zu\n",
              what, e.tones, e.expected, e.maxTone, e.maxGap, e.meanAbs, e.over1);
}

// Offline: the timeline with a device taking 1 ms periods and a program that
// wakes late by up to lateMax samples (and, with probability rareP, by
// rareLate samples more).
std::vector<std::int16_t> RenderOffline(const std::string& text, int d, int lateMax, double rareP, int rareLate) {
  audio::Timeline tl;
  audio::ResetTimeline(tl, audio::TimelineParams{});
  std::vector<std::int16_t> out;
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> late(0, lateMax);
  std::uniform_real_distribution<double> coin(0, 1);
  auto pump = [&](int n) {
    while (n > 0) {
      const int k = std::min(n, 48);
      const std::size_t at = out.size();
      out.resize(at + static_cast<std::size_t>(k));
      audio::RenderPcm16(tl, out.data() + at, k);
      n -= k;
    }
  };
  auto wait = [&](int ms) {
    const std::int64_t target = audio::AdvanceCursor(tl, static_cast<std::int64_t>(ms) * 48, tl.rendered);
    while (tl.rendered < target) pump(48);
    pump(late(rng) + (coin(rng) < rareP ? rareLate : 0));
  };
  wavtest::KeyMorse(
      text, d, [&] { audio::SetTone(tl, audio::kSpeakerVoice, 600, tl.rendered); },
      [&] { audio::SetTone(tl, audio::kSpeakerVoice, 0, tl.rendered); }, wait);
  pump(9600);
  return out;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sends text through the backend on `mode`; prints CPU while sending and
// over `idleSec` of idleness afterwards.
void RealTime(const char* mode, const std::string& text, int d, double idleSec) {
  setenv("ZELTRAN_AUDIO", mode, 1);
  plat::SoundInit(plat::ReadHostConfig());
  const std::string status = SoundLine(plat::SoundStatus());
  double c0 = CpuSeconds(), t0 = Now();
  wavtest::KeyOnPlatform(text, d, 600, false);
  const double sendCpu = CpuSeconds() - c0, sendWall = Now() - t0;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let the output go quiet
  c0 = CpuSeconds();
  t0 = Now();
  std::this_thread::sleep_for(std::chrono::duration<double>(idleSec));
  const double idleCpu = CpuSeconds() - c0, idleWall = Now() - t0;
  plat::SoundShutdown();
  std::printf("  %-30s sending %.1f s: CPU %.3f %% of a core; idle %.1f s: CPU %.4f %%%s%s\n", mode, sendWall,
              100 * sendCpu / sendWall, idleWall, 100 * idleCpu / idleWall, status.empty() ? "" : "  status: ",
              status.c_str());
}

}  // namespace

int main() {
  std::printf("audio_timing: element timing error in samples (48 kHz), square wave at 600 Hz\n");
  std::printf("offline, program waking late after every wait:\n");
  struct Speed {
    int cpm;
    int chars;
  };
  // Late within the margin (what is left of the run-ahead once an edge's
  // ramp is counted), and now and then beyond it.
  const audio::TimelineParams params;
  const int withinMs = (params.aheadSamples - params.rampSamples / 2) / audio::kSamplesPerMs - 1;
  const int beyondMs = params.aheadSamples / audio::kSamplesPerMs + 5;
  for (const Speed& sp : {Speed{10, 60}, Speed{60, 600}, Speed{250, 3000}}) {
    const int d = wavtest::DotMsForCpm(sp.cpm);
    const std::string text = RandomGroups(sp.chars, static_cast<unsigned>(sp.cpm));
    char what[96];
    std::snprintf(what, sizeof what, "%d cpm, %d chars, late 0..%d ms", sp.cpm, sp.chars, withinMs);
    PrintErrors(what, Measure(RenderOffline(text, d, withinMs * 48, 0, 0), text, d));
    std::snprintf(what, sizeof what, "%d cpm, %d chars, 1%% of waits %d ms late", sp.cpm, sp.chars, beyondMs);
    PrintErrors(what, Measure(RenderOffline(text, d, withinMs * 48, 0.01, beyondMs * 48), text, d));
  }

  std::printf("real time through the Linux backend, 60 cpm:\n");
  const int d = wavtest::DotMsForCpm(60);
  const std::string text = RandomGroups(7, 3);  // about 10 s at 60 cpm
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/zeltran-bench-" + std::to_string(getpid()) + ".wav";
  const std::string wavMode = "wav:" + path;
  RealTime(wavMode.c_str(), text, d, 3.0);
  const wavtest::WavFile w = wavtest::ReadWav(path);
  unlink(path.c_str());
  if (w.ok)
    PrintErrors("the WAV written in real time", Measure(w.samples, text, d));
  else
    std::printf("  WAV unreadable: %s\n", w.error.c_str());
  RealTime("none", text, d, 3.0);
  if (std::getenv("PULSE_SERVER")) {
    RealTime("pulse", text, d, 3.0);
    RealTime("alsa:pulse", text, d, 3.0);
  }
  return 0;
}
