// SPDX-License-Identifier: GPL-3.0-or-later
// The carriers a voice of the audio timeline sounds, and their value at an
// exact phase: the phase of a tone of hz is counted in steps of 1/rate of a
// cycle, so every value a carrier takes is known in advance.
#pragma once
#include <cstdint>

namespace audio {

enum class Wave {
  Square,     // band-limited square wave (polyBLEP)
  Staircase,  // the 13 SineTable values, each held 1/(13 hz) s
  Flat,       // a constant carrier of 1: the bare envelope, for measuring
  Sine,       // a clean sine, for files
};

// The SineTable value S_i, i = 1..13: round(128 + 128 sin(2 pi i / 13)).
int SineTableValue(int i);

// One cycle of the staircase or the sine, a value per phase step (nullptr
// for the other waves); kept for the calling thread.
const float* CycleFor(Wave wave, int rate);

// The correction that band-limits a unit step of the naive wave at phase 0
// (t: phase in cycles, dt: cycles per sample).
inline double PolyBlep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

// The square wave with its band-limiting at phase `phase`.
inline double SquareCarrier(std::int64_t phase, int hz, int rate) {
  const double t = static_cast<double>(phase) / rate;
  const double dt = static_cast<double>(hz) / rate;
  double v = t < 0.5 ? 1.0 : -1.0;
  v += PolyBlep(t, dt);
  double t2 = t + 0.5;
  if (t2 >= 1.0) t2 -= 1.0;
  v -= PolyBlep(t2, dt);
  return v;
}

// The carrier at `phase`; `cycle` is the wave's CycleFor (staircase, sine).
inline double Carrier(Wave wave, std::int64_t phase, int hz, int rate, const float* cycle) {
  switch (wave) {
    case Wave::Square:
      return SquareCarrier(phase, hz, rate);
    case Wave::Staircase:
    case Wave::Sine:
      return cycle[phase];
    case Wave::Flat:
      return 1.0;
  }
  return 0.0;
}

}  // namespace audio
