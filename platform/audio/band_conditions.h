// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions: what a receiver hears around the signal on the air.
// The signal keeps its own carrier and keying envelope and is faded (QSB,
// flutter); band noise at a set signal-to-noise ratio, static (QRN) and
// other stations (QRM) are made at complex baseband, each with its own
// offset and strength, go through the receiver's filter and are mixed up
// to the tone; an AGC over the sum keeps a static crash from deafening.
//
// The SNR is the power of the signal's carrier (its fundamental) against
// the noise in a 500 Hz band around the tone, at the fade's mean.  Noise
// comes out at the same level whatever the filter's width.
//
// Off (no part set), nothing here touches a sample: a run or a file is
// exactly as without band conditions.  Everything is drawn from the seed,
// and each sample depends only on the samples before it, so the same seed
// gives the same sound however the samples are asked for.
#pragma once
#include <complex>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/band_random.h"
#include "platform/audio/fading.h"
#include "platform/audio/qrm_stations.h"
#include "platform/audio/receiver_filter.h"
#include "platform/audio/tone_timeline.h"

namespace audio {

inline constexpr int kMaxQrmStations = 8;
inline constexpr int kMaxQrnLevel = 10;
inline constexpr double kFlutterHz = 10;
inline constexpr int kDefaultBandwidthHz = 500;

struct BandConditions {
  bool noise = false;      // band noise at snrDb
  double snrDb = 20;
  double qsbHz = 0;        // slow fading of the signal (0: none)
  bool flutter = false;    // auroral flutter of kFlutterHz
  int qrnLevel = 0;        // static, 0 (none) to 10
  int qrmStations = 0;     // other stations on at once, 0 to 8
  int bandwidthHz = kDefaultBandwidthHz;  // the receiver's filter
};

// Whether any part is on.
bool BandActive(const BandConditions& c);

// The named conditions a learner chooses from, by the word the command line
// and the progress file use for them.
struct BandPreset {
  std::string_view id;
  BandConditions conditions;
};
inline constexpr int kBandPresetCount = 6;
const BandPreset& BandPresetAt(int i);  // 0: clean (all off)
// -1 when the word names none.
int FindBandPreset(std::string_view id);
// The word for conditions: a preset's id, "clean" when off, else "custom".
std::string_view BandConditionsName(const BandConditions& c);

// What the band model has to know of the signal it surrounds.
struct BandSignal {
  int sampleRate = kSampleRate;
  int toneHz = 600;
  double amplitude = 0.5;       // peak of the signal's carrier as generated
  Wave wave = Wave::Sine;       // its carrier, for the power of its fundamental
};

// The level the signal is brought to under band conditions (peak of its
// carrier at the fade's mean), leaving room for fades above the mean.
inline constexpr double kBandSignalLevel = 0.25;

struct BandState {
  BandConditions conditions;
  BandSignal signal;
  std::uint64_t seed = 0;
  std::int64_t n = 0;            // samples made so far
  double signalGain = 1;         // of the signal's samples, before fading and AGC
  double noiseSigma = 0;         // per part of the complex noise, per sample
  double impulseScale = 0;       // of a static impulse
  BandRandom noiseRandom, qrnRandom, qrmRandom;
  Fading qsb, flutter;
  ReceiverFilter filter;
  std::complex<double> lo{1, 0}, loStep{1, 0};  // the oscillator that mixes up to the tone
  std::int64_t crashEnd = 0;     // static: the burst under way ends here
  double crashAmplitude = 0;
  QrmSlot slots[kMaxQrmStations];
  int stationsDrawn = 0;         // stations 0..stationsDrawn-1 have come on
  double agcLevel = 0;
  double agcRelease = 0;         // the AGC's step back per sample
  double rampSamples = 0;        // of the stations' edges
};

void StartBand(BandState& b, const BandConditions& c, const BandSignal& s, std::uint64_t seed);

// The tone moved (the program's pitch changed): the band moves with it.
void SetBandTone(BandState& b, int toneHz);

// Takes `count` samples of the signal (as the timeline generated them) and
// replaces them with what the receiver hears, in -1..1.
void ApplyBand(BandState& b, float* samples, int count);

// The band's own parts of its next sample: the signal's fade and what the
// noise, static and stations add once filtered and mixed up to the tone.
void NextBandSample(BandState& b, double& fade, double& added);
// A sample as heard: the signal's, faded, with the band's, through the AGC.
float Heard(const BandState& b, float signal, double fade, double added, double& agcLevel);

// Band conditions over a live output: from a sample on and up to a sample,
// faded in and out over kBandRampMs so that nothing clicks, and heard the
// same when samples are generated again (an output generated ahead and
// rewritten: within the last kBandRing samples).
inline constexpr int kBandRing = 1 << 16;
inline constexpr int kBandRampMs = 20;

struct BandStream {
  BandState state;
  std::int64_t startAt = 0;
  std::int64_t stopAt = INT64_MAX;  // the fade out starts here
  std::int64_t rampSamples = 1;
  std::int64_t made = 0;            // the band's parts are made up to here
  std::vector<float> fade, added;   // by sample, in a ring of kBandRing
  std::vector<double> agcBefore;    // the AGC's level before each sample
  std::int64_t next = 0;            // the sample after the last one heard
  double agcLevel = 0;
};

void StartBandStream(BandStream& s, const BandConditions& c, const BandSignal& signal, std::uint64_t seed,
                     std::int64_t startAt);
// Moves a stream not yet heard to start at sample `startAt`.
void PlaceBandStream(BandStream& s, std::int64_t startAt);
void StopBandStream(BandStream& s, std::int64_t at);
// The first sample the band no longer touches (INT64_MAX while it goes on).
std::int64_t BandStreamEnd(const BandStream& s);
// The mix at sample `pos` on, as heard under the band (a MixHook's apply).
void ApplyBandAt(BandStream& s, std::int64_t pos, float* samples, int count);
void ApplyBandHook(void* stream, std::int64_t at, float* samples, int count);

}  // namespace audio
