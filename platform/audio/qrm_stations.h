// SPDX-License-Identifier: GPL-3.0-or-later
// Other stations on the band: each calls at an offset of its own within
// about 300 Hz of the tone, at a speed and strength of its own, sends a
// plausible message (a CQ with its callsign, a QRL?, a short exchange), may
// call again a few times after a pause, and then goes away; another comes
// in its place after a while.  Everything a station does is drawn from the
// seed and its number, so the same seed brings the same stations.
#pragma once
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/band_random.h"
#include "platform/audio/fading.h"

namespace audio {

struct QrmStation {
  int index = 0;          // the how-many-th station of the band
  double offsetHz = 0;    // from the tone
  double amplitude = 1;   // relative to the signal's
  int cpm = 120;
  int repeats = 1;        // messages it sends before it goes
  std::string call;       // its callsign
  std::string message;    // the first message; repeats are CQ calls
};

// The station of number `index` in the band of `seed`.
QrmStation DrawQrmStation(std::uint64_t seed, int index);

// One key-down of a station, in samples from the start of the band.
struct QrmTone {
  std::int64_t on = 0, off = 0;
};

// A station on the air: its tones, where the envelope has got to, its fading.
struct QrmSlot {
  bool active = false;
  QrmStation station;
  std::vector<QrmTone> tones;     // of the message being sent
  std::size_t next = 0;           // first tone not yet over
  std::int64_t wakeAt = 0;        // inactive: when the next station comes
  int sent = 0;                   // messages sent so far
  std::complex<double> phase{1, 0};  // of its offset, turned by `turn` each sample
  std::complex<double> turn{1, 0};
  Fading fading;
};

// The key-down times of `text` sent at cpm from sample `from`, as a station
// keys them (letters, figures, / and ?; other characters a word gap).
std::vector<QrmTone> KeyStationText(const std::string& text, int cpm, std::int64_t from, int sampleRate);

// The envelope of a slot's keying at sample n (0..1, raised-cosine edges of
// `rampSamples`), moving its place in the tones on.
double StationEnvelope(QrmSlot& slot, std::int64_t n, double rampSamples);

}  // namespace audio
