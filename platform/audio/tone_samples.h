// SPDX-License-Identifier: GPL-3.0-or-later
// The samples of one tone of a voice, between the edge that starts it and
// the one that ends it, and the mix made ready for the device: the part of
// the audio timeline's generator that works sample by sample.
#pragma once
#include <cstdint>

#include "platform/audio/carriers.h"

namespace audio {

// Rise of the ramp of an edge at `at` with width w, at sample n: 0 before,
// 1 after, a raised cosine between, with its 50 % point half-way between
// samples at-1 and at.
double Rise(std::int64_t n, std::int64_t at, double w);

// A tone of hz from the edge at `at` (its ramp `width` wide), ended by the
// edge at endAt (endWidth) when `ends`, to be generated from sample lo to hi.
struct ToneSpan {
  std::int64_t at = 0;
  double width = 0;
  int hz = 0;
  bool ends = false;
  std::int64_t endAt = 0;
  double endWidth = 0;
  std::int64_t lo = 0, hi = 0;
};

// Adds the tone's samples, amp * ramps * carrier, to out (out[0] is sample
// a).  Each is the one the formula gives, however it is reached.
void AddTone(const ToneSpan& s, Wave wave, double amp, int rate, std::int64_t a, float* out);

// std::clamp(sample, -1, 1) for n samples.
void ClampToFullScale(float* o, int n);

// 16-bit PCM, std::lround(sample * 32767) cast to 16 bits, of n samples: of
// samples at most full scale, and of any samples.
void ClampedToPcm16(const float* in, std::int16_t* out, int n);
void AnyToPcm16(const float* in, std::int16_t* out, int n);

}  // namespace audio
