// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/band_conditions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace audio {
namespace {

// The streams of the band's parts (see band_random.h).
constexpr std::uint64_t kNoiseStream = 1, kQrnStream = 2, kQrmStream = 3, kQsbStream = 4, kFlutterStream = 5,
                        kStationFadeStream = 0x5F00;

constexpr double kAgcCeiling = 0.8;   // the AGC holds the peaks of the sum below this
constexpr double kAgcReleaseS = 0.3;
constexpr double kStationRampMs = 4;

BandConditions Noise(double snrDb) {
  BandConditions c;
  c.noise = true;
  c.snrDb = snrDb;
  return c;
}

const std::array<BandPreset, kBandPresetCount>& Presets() {
  static const std::array<BandPreset, kBandPresetCount> presets = [] {
    std::array<BandPreset, kBandPresetCount> p{};
    p[0] = {"clean", BandConditions{}};
    p[1] = {"quiet", Noise(20)};
    BandConditions evening = Noise(12);
    evening.qsbHz = 0.2;
    evening.qrnLevel = 6;
    p[2] = {"evening", evening};
    BandConditions contest = Noise(15);
    contest.qrmStations = 4;
    p[3] = {"contest", contest};
    BandConditions polar = Noise(12);
    polar.flutter = true;
    p[4] = {"polar", polar};
    BandConditions weak = Noise(0);
    weak.qsbHz = 0.3;
    p[5] = {"weakdx", weak};
    return p;
  }();
  return presets;
}

bool Same(const BandConditions& a, const BandConditions& b) {
  return a.noise == b.noise && (!a.noise || a.snrDb == b.snrDb) && a.qsbHz == b.qsbHz && a.flutter == b.flutter &&
         a.qrnLevel == b.qrnLevel && a.qrmStations == b.qrmStations && a.bandwidthHz == b.bandwidthHz;
}

// The amplitude of the fundamental of a carrier of peak 1.
double Fundamental(Wave w) {
  switch (w) {
    case Wave::Square: return 4 / std::numbers::pi;
    case Wave::Staircase: return std::sin(std::numbers::pi / 13) / (std::numbers::pi / 13);
    case Wave::Flat:
    case Wave::Sine: return 1;
  }
  return 1;
}

std::int64_t Seconds(const BandState& b, double s) { return std::llround(s * b.signal.sampleRate); }

// Static: a faint crackle all the time, and now and then a crash, a burst
// of strong impulses that dies away over a random length.
std::complex<double> Static(BandState& b) {
  const int level = b.conditions.qrnLevel;
  const double rate = b.signal.sampleRate;
  BandRandom& r = b.qrnRandom;
  std::complex<double> z = 0;
  if (Uniform(r) < 30.0 * level / rate)
    z += std::polar(b.impulseScale * Uniform(r), 2 * std::numbers::pi * Uniform(r));
  if (b.n >= b.crashEnd) {
    if (Uniform(r) < 0.05 * level / rate) {
      b.crashEnd = b.n + Seconds(b, 0.05 + 0.95 * Uniform(r));
      b.crashAmplitude = b.impulseScale * 0.5 * std::pow(10.0, 1.5 * Uniform(r)) * (0.5 + level / 20.0);
    }
  } else if (Uniform(r) < 400 / rate) {
    const double left = static_cast<double>(b.crashEnd - b.n) / rate;
    z += std::polar(b.crashAmplitude * Uniform(r) * std::min(1.0, 3 * left), 2 * std::numbers::pi * Uniform(r));
  }
  return z;
}

void SendNext(BandState& b, QrmSlot& s, std::int64_t from) {
  const std::string& text =
      s.sent == 0 ? s.station.message : "CQ CQ TEST " + s.station.call + " " + s.station.call + " TEST";
  s.tones = KeyStationText(text, s.station.cpm, from, b.signal.sampleRate);
  s.next = 0;
}

void BringStation(BandState& b, QrmSlot& s) {
  s.station = DrawQrmStation(b.seed, b.stationsDrawn++);
  s.active = true;
  s.sent = 0;
  s.phase = std::polar(1.0, 2 * std::numbers::pi * Uniform(b.qrmRandom));
  s.turn = std::polar(1.0, 2 * std::numbers::pi * s.station.offsetHz / b.signal.sampleRate);
  const double fade = b.conditions.flutter ? kFlutterHz : b.conditions.qsbHz;
  StartFading(s.fading, fade, b.signal.sampleRate, b.seed, kStationFadeStream + s.station.index);
  SendNext(b, s, b.n + Seconds(b, 0.01));
}

std::complex<double> Stations(BandState& b) {
  std::complex<double> z = 0;
  for (int k = 0; k < b.conditions.qrmStations; ++k) {
    QrmSlot& s = b.slots[k];
    if (!s.active) {
      if (b.n >= s.wakeAt) BringStation(b, s);
      if (!s.active) continue;
    }
    const double env = StationEnvelope(s, b.n, b.rampSamples);
    const double fade = NextFadingGain(s.fading);
    if (env > 0) z += (kBandSignalLevel * s.station.amplitude * env * fade) * s.phase;
    s.phase *= s.turn;
    if ((b.n & 4095) == 0) s.phase /= std::abs(s.phase);
    if (s.next >= s.tones.size()) {
      // The message is over: call again after a pause, or go.
      if (++s.sent < s.station.repeats) {
        SendNext(b, s, b.n + Seconds(b, 2 + 4 * Uniform(b.qrmRandom)));
      } else {
        s.active = false;
        s.wakeAt = b.n + Seconds(b, 1 + 7 * Uniform(b.qrmRandom));
      }
    }
  }
  return z;
}

}  // namespace

bool BandActive(const BandConditions& c) {
  return c.noise || c.qsbHz > 0 || c.flutter || c.qrnLevel > 0 || c.qrmStations > 0;
}

const BandPreset& BandPresetAt(int i) { return Presets()[static_cast<std::size_t>(std::clamp(i, 0, kBandPresetCount - 1))]; }

int FindBandPreset(std::string_view id) {
  for (int i = 0; i < kBandPresetCount; ++i)
    if (Presets()[static_cast<std::size_t>(i)].id == id) return i;
  return -1;
}

std::string_view BandConditionsName(const BandConditions& c) {
  if (!BandActive(c)) return Presets()[0].id;
  for (const BandPreset& p : Presets())
    if (Same(p.conditions, c)) return p.id;
  return "custom";
}

void StartBand(BandState& b, const BandConditions& c, const BandSignal& s, std::uint64_t seed) {
  b = BandState{};
  b.conditions = c;
  b.conditions.qrnLevel = std::clamp(c.qrnLevel, 0, kMaxQrnLevel);
  b.conditions.qrmStations = std::clamp(c.qrmStations, 0, kMaxQrmStations);
  b.signal = s;
  b.seed = seed;
  const double rate = s.sampleRate;
  StartReceiverFilter(b.filter, std::clamp(c.bandwidthHz, 50, static_cast<int>(0.8 * rate / 2)), s.sampleRate);
  b.signalGain = kBandSignalLevel / std::max(1e-9, s.amplitude) * b.filter.gain;
  // The real output carries the variance of one part; spread over `rate`
  // hertz, a 500 Hz band holds 500 / rate of it.
  const double carrier = kBandSignalLevel * Fundamental(s.wave);
  const double signalPower = carrier * carrier / 2;
  b.noiseSigma = c.noise ? std::sqrt(signalPower * std::pow(10.0, -c.snrDb / 10) * rate / 500) : 0;
  b.impulseScale = kBandSignalLevel * rate / 500;
  SeedBandRandom(b.noiseRandom, seed, kNoiseStream);
  SeedBandRandom(b.qrnRandom, seed, kQrnStream);
  SeedBandRandom(b.qrmRandom, seed, kQrmStream);
  StartFading(b.qsb, c.qsbHz, s.sampleRate, seed, kQsbStream);
  StartFading(b.flutter, c.flutter ? kFlutterHz : 0, s.sampleRate, seed, kFlutterStream);
  for (int k = 0; k < b.conditions.qrmStations; ++k) b.slots[k].wakeAt = Seconds(b, 2 * Uniform(b.qrmRandom));
  b.rampSamples = kStationRampMs * rate / 1000;
  b.agcRelease = 1 - std::exp(-1 / (kAgcReleaseS * rate));
  SetBandTone(b, s.toneHz);
}

void SetBandTone(BandState& b, int toneHz) {
  b.signal.toneHz = toneHz;
  b.loStep = std::polar(1.0, 2 * std::numbers::pi * toneHz / b.signal.sampleRate);
}

void NextBandSample(BandState& b, double& fade, double& added) {
  const BandConditions& c = b.conditions;
  fade = NextFadingGain(b.qsb) * NextFadingGain(b.flutter);
  added = 0;
  if (c.noise || c.qrnLevel > 0 || c.qrmStations > 0) {
    std::complex<double> z = 0;
    if (c.noise) {
      const double re = Gaussian(b.noiseRandom) * b.noiseSigma;
      const double im = Gaussian(b.noiseRandom) * b.noiseSigma;
      z += std::complex<double>(re, im);
    }
    if (c.qrnLevel > 0) z += Static(b);
    if (c.qrmStations > 0) z += Stations(b);
    const std::complex<double> heard = FilterSample(b.filter, z);
    added = (heard * b.lo).real() * b.filter.gain;
    b.lo *= b.loStep;
    if ((b.n & 4095) == 0) b.lo /= std::abs(b.lo);
  }
  ++b.n;
}

float Heard(const BandState& b, float signal, double fade, double added, double& agcLevel) {
  double y = signal * b.signalGain * fade + added;
  const double a = std::abs(y);
  // The level follows a peak at once (a crash is held under the ceiling
  // from its first sample, never clipped) and lets go slowly.
  if (a > agcLevel) agcLevel = a;
  else agcLevel += b.agcRelease * (a - agcLevel);
  if (agcLevel > kAgcCeiling) y *= kAgcCeiling / agcLevel;
  return static_cast<float>(y);
}

void ApplyBand(BandState& b, float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    double fade = 1, added = 0;
    NextBandSample(b, fade, added);
    samples[i] = Heard(b, samples[i], fade, added, b.agcLevel);
  }
}

void StartBandStream(BandStream& s, const BandConditions& c, const BandSignal& signal, std::uint64_t seed,
                     std::int64_t startAt) {
  StartBand(s.state, c, signal, seed);
  s.startAt = startAt;
  s.stopAt = INT64_MAX;
  s.rampSamples = std::max<std::int64_t>(1, signal.sampleRate * kBandRampMs / 1000);
  s.made = startAt;
  s.next = startAt;
  s.agcLevel = 0;
  s.fade.assign(kBandRing, 1.0f);
  s.added.assign(kBandRing, 0.0f);
  s.agcBefore.assign(kBandRing, 0.0);
}

void PlaceBandStream(BandStream& s, std::int64_t startAt) {
  s.startAt = s.made = s.next = startAt;
}

void StopBandStream(BandStream& s, std::int64_t at) { s.stopAt = std::max(at, s.startAt); }

std::int64_t BandStreamEnd(const BandStream& s) {
  return s.stopAt == INT64_MAX ? INT64_MAX : s.stopAt + s.rampSamples;
}

namespace {

// How much of the band is heard at sample p: raised-cosine ramps in and out.
double BandShare(const BandStream& s, std::int64_t p) {
  if (p < s.startAt || p >= BandStreamEnd(s)) return 0;
  double share = 1;
  const double r = static_cast<double>(s.rampSamples);
  if (p < s.startAt + s.rampSamples)
    share = 0.5 - 0.5 * std::cos(std::numbers::pi * (static_cast<double>(p - s.startAt) + 0.5) / r);
  if (p >= s.stopAt)
    share *= 0.5 + 0.5 * std::cos(std::numbers::pi * (static_cast<double>(p - s.stopAt) + 0.5) / r);
  return share;
}

}  // namespace

void ApplyBandAt(BandStream& s, std::int64_t pos, float* samples, int count) {
  for (int i = 0; i < count; ++i) {
    const std::int64_t p = pos + i;
    const double share = BandShare(s, p);
    if (share <= 0) continue;
    // The band's own parts of a sample are made once and kept a while, so
    // that a sample generated again hears the same band.
    while (s.made <= p) {
      double fade = 1, added = 0;
      NextBandSample(s.state, fade, added);
      const auto k = static_cast<std::size_t>(s.made % kBandRing);
      s.fade[k] = static_cast<float>(fade);
      s.added[k] = static_cast<float>(added);
      ++s.made;
    }
    const auto k = static_cast<std::size_t>(p % kBandRing);
    double agc = p == s.next || p > s.next ? s.agcLevel : s.agcBefore[k];
    s.agcBefore[k] = agc;
    const float heard = Heard(s.state, samples[i], s.fade[k], s.added[k], agc);
    samples[i] = static_cast<float>(samples[i] + share * (heard - samples[i]));
    s.agcLevel = agc;
    s.next = p + 1;
  }
}

void ApplyBandHook(void* stream, std::int64_t at, float* samples, int count) {
  ApplyBandAt(*static_cast<BandStream*>(stream), at, samples, count);
}

}  // namespace audio
