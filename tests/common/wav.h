// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for recorded sound: a small WAV reader, a measurer that finds
// each tone's on and off edges at the 50 % points of its envelope, and the
// nominal tones of a text keyed as Morse, to compare against.
//
// The measurer is exact to a small fraction of a sample for the program's
// own carriers:
//   - a square wave (band-limited or not) or a constant: every sample that
//     is not next to a sign change carries the envelope directly;
//   - the 13-step sine staircase: the carrier's step pattern is fitted on
//     the tone's steady middle part and carried into its ramps, and the
//     envelope is read from the samples on the larger steps.
// Header-only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace wavtest {

// ---------------------------------------------------------------- WAV files

struct WavFile {
  bool ok = false;
  std::string error;
  int rate = 0;
  int channels = 0;
  int bits = 0;
  std::uint32_t riffSize = 0;  // as the header says
  std::uint32_t dataSize = 0;  // as the header says
  std::uint64_t fileSize = 0;
  std::uint64_t dataOffset = 0;
  bool dataTruncated = false;  // the header claims more data than the file has
  std::vector<std::int16_t> samples;  // 16-bit PCM, first channel
};

inline std::uint32_t WavLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t WavLe16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Reads a RIFF WAVE file of 16-bit PCM.  A data chunk whose size runs past
// the end of the file (a recorder stopped hard) is read as far as it goes and
// flagged in dataTruncated.
inline WavFile ReadWav(const std::string& path) {
  WavFile w;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    w.error = "cannot open " + path;
    return w;
  }
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  w.fileSize = bytes.size();
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
    w.error = "not a RIFF WAVE file";
    return w;
  }
  w.riffSize = WavLe32(&bytes[4]);
  std::size_t pos = 12;
  bool haveFmt = false;
  while (pos + 8 <= bytes.size()) {
    const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                         bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4));
    const std::uint32_t size = WavLe32(&bytes[pos + 4]);
    const std::size_t body = pos + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > bytes.size()) {
        w.error = "short fmt chunk";
        return w;
      }
      const int format = WavLe16(&bytes[body]);
      w.channels = WavLe16(&bytes[body + 2]);
      w.rate = static_cast<int>(WavLe32(&bytes[body + 4]));
      w.bits = WavLe16(&bytes[body + 14]);
      if ((format != 1 && format != 0xFFFE) || w.bits != 16 || w.channels < 1) {
        w.error = "not 16-bit PCM";
        return w;
      }
      haveFmt = true;
    } else if (id == "data") {
      if (!haveFmt) {
        w.error = "data before fmt";
        return w;
      }
      w.dataSize = size;
      w.dataOffset = body;
      std::uint64_t avail = bytes.size() - body;
      std::uint64_t take = size;
      if (take > avail) {
        take = avail;
        w.dataTruncated = true;
      }
      const std::size_t frame = static_cast<std::size_t>(w.channels) * 2;
      const std::size_t frames = static_cast<std::size_t>(take) / frame;
      w.samples.resize(frames);
      for (std::size_t i = 0; i < frames; ++i)
        w.samples[i] = static_cast<std::int16_t>(WavLe16(&bytes[body + i * frame]));
      w.ok = true;
      return w;
    }
    pos = body + size + (size & 1);
  }
  w.error = "no data chunk";
  return w;
}

// Writes 16-bit mono PCM (for dumping a rendering that a test wants to look at).
inline bool WriteWav(const std::string& path, const std::vector<std::int16_t>& s, int rate) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto put32 = [f](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto put16 = [f](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const auto data = static_cast<std::uint32_t>(s.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  put32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  put16(1);
  put16(1);
  put32(static_cast<std::uint32_t>(rate));
  put32(static_cast<std::uint32_t>(rate * 2));
  put16(2);
  put16(16);
  std::fwrite("data", 1, 4, f);
  put32(data);
  for (std::int16_t v : s) put16(static_cast<std::uint16_t>(v));
  return std::fclose(f) == 0;
}

// ------------------------------------------------------------ measuring tones

enum class Carrier {
  Auto,       // square/constant when the steady part is flat, else staircase
  Square,     // also a constant carrier (a bare envelope)
  Staircase,  // the 13-step sine staircase
};

// A tone between the 50 % points of its envelope, in samples (fractional):
// `on` is where the envelope rises through one half, `off` where it falls
// through it again.
struct Tone {
  double on = 0;
  double off = 0;
  double Length() const { return off - on; }
};

struct MeasureOptions {
  Carrier carrier = Carrier::Auto;
  int hz = 0;                   // staircase pitch; 0: found from each tone (whole Hz)
  double threshold = 0.25;      // share of the peak that counts as sound
  std::int64_t minGap = 240;    // shorter quiet stretches do not split a tone
  std::int64_t rampMargin = 260;  // samples at each end of a tone left out of the steady part
  int rate = 48000;
};

namespace detail {

// Envelope readings (sample index, envelope 0..1) on one tone's rising or
// falling side, in order.
struct EnvPoint {
  double n;
  double env;
};

// The rising crossing of 0.5 nearest the end of pts (the tone's steady
// part), interpolated; NaN if there is none.  Searching from the steady part
// outwards keeps clear of the tail of the tone before.
inline double RisingHalf(const std::vector<EnvPoint>& pts) {
  for (std::size_t i = pts.size(); i-- > 1;) {
    if (pts[i - 1].env < 0.5 && pts[i].env >= 0.5) {
      const double f = (0.5 - pts[i - 1].env) / (pts[i].env - pts[i - 1].env);
      return pts[i - 1].n + f * (pts[i].n - pts[i - 1].n);
    }
  }
  return std::nan("");
}

// The falling crossing of 0.5 nearest the start of pts (the steady part).
inline double FallingHalf(const std::vector<EnvPoint>& pts) {
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    if (pts[i].env >= 0.5 && pts[i + 1].env < 0.5) {
      const double f = (pts[i].env - 0.5) / (pts[i].env - pts[i + 1].env);
      return pts[i].n + f * (pts[i + 1].n - pts[i].n);
    }
  }
  return std::nan("");
}

inline int Sign(std::int16_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Square or constant carrier: samples not next to a sign change.
inline std::vector<EnvPoint> SquareEnvelope(const std::vector<std::int16_t>& s, std::int64_t a, std::int64_t b,
                                            double peak) {
  std::vector<EnvPoint> pts;
  a = std::max<std::int64_t>(a, 1);
  b = std::min<std::int64_t>(b, static_cast<std::int64_t>(s.size()) - 1);
  for (std::int64_t n = a; n < b; ++n) {
    const auto i = static_cast<std::size_t>(n);
    const int sg = Sign(s[i]);
    if (sg == 0 || Sign(s[i - 1]) != sg || Sign(s[i + 1]) != sg) continue;
    pts.push_back({static_cast<double>(n), std::abs(static_cast<double>(s[i])) / peak});
  }
  return pts;
}

inline double StaircaseLevel(int j) {  // j = 0..12: S_(j+1) - 128, over 128
  return (std::round(128.0 + 128.0 * std::sin(2.0 * std::numbers::pi * (j + 1) / 13.0)) - 128.0) / 128.0;
}

// Index of the staircase level nearest v (v in units of the amplitude).
inline int NearestLevel(double v) {
  int best = 0;
  for (int j = 1; j < 13; ++j)
    if (std::abs(StaircaseLevel(j) - v) < std::abs(StaircaseLevel(best) - v)) best = j;
  return best;
}

// Fits where the staircase's step 0 began (modulo one period), from the steady
// part [a, b) of a tone: every sample there is on a known step, which bounds
// that origin to an interval; the intersection of all is returned as its
// middle, with its half-width in *uncertainty (negative: no fit).
inline double FitStaircaseOrigin(const std::vector<std::int16_t>& s, std::int64_t a, std::int64_t b, double amp,
                                 double stepsPerSample, double* uncertainty) {
  *uncertainty = -1;
  if (b - a < 16) return 0;
  const double period = 13.0 / stepsPerSample;
  bool have = false;
  double lo = 0, hi = 0;
  for (std::int64_t n = a; n < b; ++n) {
    const int j = NearestLevel(s[static_cast<std::size_t>(n)] / amp);
    // origin in (n - (j+1)/u, n - j/u], modulo period
    double l = static_cast<double>(n) - (j + 1) / stepsPerSample;
    double h = static_cast<double>(n) - j / stepsPerSample;
    if (!have) {
      lo = l;
      hi = h;
      have = true;
      continue;
    }
    const double shift = std::round(((lo + hi) / 2 - (l + h) / 2) / period) * period;
    l += shift;
    h += shift;
    lo = std::max(lo, l);
    hi = std::min(hi, h);
    if (lo > hi) return 0;
  }
  *uncertainty = (hi - lo) / 2;
  return (lo + hi) / 2;
}

// Staircase pitch from the steady part: the span between the first and the
// last step change over the number of steps between them.
inline double EstimateStaircaseHz(const std::vector<std::int16_t>& s, std::int64_t a, std::int64_t b, double amp,
                                  int rate) {
  int prev = -1;
  std::int64_t first = -1, last = -1;
  long steps = 0;
  for (std::int64_t n = a; n < b; ++n) {
    const int j = NearestLevel(s[static_cast<std::size_t>(n)] / amp);
    if (prev >= 0 && j != prev) {
      if (first < 0)
        first = n;
      else
        steps += (j - prev + 13) % 13;
      last = n;
    }
    prev = j;
  }
  if (first < 0 || last <= first || steps == 0) return 0;
  const double stepLen = static_cast<double>(last - first) / static_cast<double>(steps);
  return rate / (13.0 * stepLen);
}

// Staircase: envelope readings from the samples whose predicted step is a
// large one and not near a step change.
inline std::vector<EnvPoint> StaircaseEnvelope(const std::vector<std::int16_t>& s, std::int64_t a, std::int64_t b,
                                               double amp, double origin, double uncertainty, double stepsPerSample) {
  std::vector<EnvPoint> pts;
  a = std::max<std::int64_t>(a, 0);
  b = std::min<std::int64_t>(b, static_cast<std::int64_t>(s.size()));
  const double guard = uncertainty * stepsPerSample + 1e-6;
  for (std::int64_t n = a; n < b; ++n) {
    double pos = (static_cast<double>(n) - origin) * stepsPerSample;  // in steps
    pos = std::fmod(pos, 13.0);
    if (pos < 0) pos += 13.0;
    const int j = static_cast<int>(std::floor(pos)) % 13;
    const double into = pos - std::floor(pos);
    if (into < guard || 1.0 - into < guard) continue;
    const double level = StaircaseLevel(j);
    if (std::abs(level) < 0.4) continue;
    pts.push_back({static_cast<double>(n), s[static_cast<std::size_t>(n)] / (amp * level)});
  }
  return pts;
}

}  // namespace detail

// Finds the tones in s.  Tones are separated where the signal stays below
// the threshold for at least minGap samples.
inline std::vector<Tone> FindTones(const std::vector<std::int16_t>& s, const MeasureOptions& o = {}) {
  std::vector<Tone> tones;
  if (s.empty()) return tones;
  double peak = 0;
  for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<double>(v)));
  if (peak <= 0) return tones;

  // Rough segments: runs of loud samples, joined across short quiet runs.
  struct Seg {
    std::int64_t first, last;
  };
  std::vector<Seg> segs;
  const double level = o.threshold * peak;
  for (std::int64_t n = 0; n < static_cast<std::int64_t>(s.size()); ++n) {
    if (std::abs(static_cast<double>(s[static_cast<std::size_t>(n)])) <= level) continue;
    if (!segs.empty() && n - segs.back().last <= o.minGap)
      segs.back().last = n;
    else
      segs.push_back({n, n});
  }

  for (std::size_t k = 0; k < segs.size(); ++k) {
    const std::int64_t from = k > 0 ? segs[k - 1].last + 1 : 0;
    const std::int64_t to = k + 1 < segs.size() ? segs[k + 1].first : static_cast<std::int64_t>(s.size());
    const std::int64_t mid = (segs[k].first + segs[k].last) / 2;
    std::int64_t steadyA = segs[k].first + o.rampMargin;
    std::int64_t steadyB = segs[k].last - o.rampMargin;
    if (steadyB <= steadyA) {
      steadyA = mid - 8;
      steadyB = mid + 8;
    }

    // Each tone's own peak: tones of different carriers differ in it.
    double tonePeak = 0;
    for (std::int64_t n = steadyA; n < steadyB; ++n)
      tonePeak = std::max(tonePeak, std::abs(static_cast<double>(s[static_cast<std::size_t>(n)])));
    if (tonePeak <= 0) continue;

    Carrier carrier = o.carrier;
    if (carrier == Carrier::Auto) {
      // Flat when nearly every steady sample is at the peak magnitude.
      std::int64_t atPeak = 0;
      for (std::int64_t n = steadyA; n < steadyB; ++n)
        if (std::abs(static_cast<double>(s[static_cast<std::size_t>(n)])) >= 0.98 * tonePeak) ++atPeak;
      carrier = atPeak * 10 >= (steadyB - steadyA) * 7 ? Carrier::Square : Carrier::Staircase;
    }

    std::vector<detail::EnvPoint> rise, fall;
    if (carrier == Carrier::Square) {
      rise = detail::SquareEnvelope(s, from, mid, tonePeak);
      fall = detail::SquareEnvelope(s, mid, to, tonePeak);
    } else {
      const double amp = tonePeak * 128.0 / 127.0;
      double hz = o.hz;
      double unc = -1;
      double origin = 0;
      if (hz > 0) {
        origin = detail::FitStaircaseOrigin(s, steadyA, steadyB, amp, 13.0 * hz / o.rate, &unc);
      } else {
        // The pitch in whole Hz near the rough estimate that fits the steady
        // part best (a wrong pitch drifts off the steps and fits nowhere).
        const double rough = std::round(detail::EstimateStaircaseHz(s, steadyA, steadyB, amp, o.rate));
        for (double cand = rough - 5; cand <= rough + 5; cand += 1) {
          if (cand <= 0) continue;
          double cu = -1;
          const double co = detail::FitStaircaseOrigin(s, steadyA, steadyB, amp, 13.0 * cand / o.rate, &cu);
          if (cu > unc) {
            unc = cu;
            origin = co;
            hz = cand;
          }
        }
      }
      if (unc < 0) continue;
      const double u = 13.0 * hz / o.rate;
      rise = detail::StaircaseEnvelope(s, from, mid, amp, origin, unc, u);
      fall = detail::StaircaseEnvelope(s, mid, to, amp, origin, unc, u);
    }
    const double on = detail::RisingHalf(rise);
    const double off = detail::FallingHalf(fall);
    if (std::isnan(on) || std::isnan(off)) continue;
    tones.push_back({on, off});
  }
  return tones;
}

// ------------------------------------------------------- nominal Morse timing

// The dot length in ms at cpm characters per minute: 6250 / cpm, to the
// nearest whole ms, exact halves rounded down.
inline int DotMsForCpm(int cpm) {
  const int q = 6250 / cpm;
  const int r = 6250 % cpm;
  return 2 * r > cpm ? q + 1 : q;
}

// Elements of letters and digits (either case); nullptr for anything else.
inline const char* MorseElements(char c) {
  static const char* const kLetters[26] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                           ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                           "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  static const char* const kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                          ".....", "-....", "--...", "---..", "----."};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  return nullptr;
}

// Keys text with a dot of dotMs as the sender does: each element is on(),
// wait(its length), off(), wait(dotMs); the end of a character waits 3
// dots more and a space 5.  For a text of letters, digits and spaces these
// are the tones of NominalTones.
template <class On, class Off, class Wait>
void KeyMorse(const std::string& text, int dotMs, On on, Off off, Wait wait) {
  for (char c : text) {
    if (c == ' ') {
      wait(5 * dotMs);
      continue;
    }
    for (const char* p = MorseElements(c); p && *p; ++p) {
      on();
      wait(*p == '-' ? 3 * dotMs : dotMs);
      off();
      wait(dotMs);
    }
    wait(3 * dotMs);
  }
}

// A tone of the nominal keying, in samples: [on, off).
struct Interval {
  std::int64_t on = 0;
  std::int64_t off = 0;
};

// The tones of text keyed with a dot of dotMs: a dot sounds d and a dash 3d,
// each followed by d of silence; the end of a character adds 3d, a space 5d.
// The first tone starts at 0; *total receives the length of the whole keying.
inline std::vector<Interval> NominalTones(const std::string& text, int dotMs, std::int64_t* total = nullptr,
                                          int samplesPerMs = 48) {
  std::vector<Interval> out;
  const std::int64_t d = static_cast<std::int64_t>(dotMs) * samplesPerMs;
  std::int64_t t = 0;
  for (char c : text) {
    if (c == ' ') {
      t += 5 * d;
      continue;
    }
    const char* el = MorseElements(c);
    if (!el) continue;
    for (const char* p = el; *p; ++p) {
      const std::int64_t len = *p == '-' ? 3 * d : d;
      out.push_back({t, t + len});
      t += len + d;
    }
    t += 3 * d;
  }
  if (total) *total = t;
  return out;
}

// The tones of text keyed the standard way, as keyers and logging programs
// key it, with a dot of dot samples: gaps of one dot inside a character,
// three between characters and seven between words.  The first tone starts
// at 0.
inline std::vector<Interval> StandardTones(const std::string& text, std::int64_t dot) {
  std::vector<Interval> out;
  std::int64_t t = 0;
  for (char c : text) {
    if (c == ' ') {
      t += 4 * dot;  // seven with the three before it
      continue;
    }
    const char* el = MorseElements(c);
    if (!el) continue;
    for (const char* p = el; *p; ++p) {
      const std::int64_t len = *p == '-' ? 3 * dot : dot;
      out.push_back({t, t + len});
      t += len + dot;
    }
    t += 2 * dot;
  }
  return out;
}

// Worst differences between measured and nominal tone lengths and gaps.
struct TimingError {
  bool countMatches = false;
  double maxTone = 0;  // largest |measured - nominal| of a tone's length
  double maxGap = 0;   // the same for the silences between tones
  std::size_t worstTone = 0;  // index of the tone with the largest error
  std::size_t worstGap = 0;   // index of the tone the worst silence follows
  double worstGapMeasured = 0;
};

inline TimingError CompareTones(const std::vector<Tone>& measured, const std::vector<Interval>& nominal) {
  TimingError e;
  e.countMatches = measured.size() == nominal.size();
  const std::size_t n = std::min(measured.size(), nominal.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double toneError = std::abs(measured[i].Length() - static_cast<double>(nominal[i].off - nominal[i].on));
    if (toneError > e.maxTone) {
      e.maxTone = toneError;
      e.worstTone = i;
    }
    if (i + 1 < n) {
      const double gap = measured[i + 1].on - measured[i].off;
      const double gapError = std::abs(gap - static_cast<double>(nominal[i + 1].on - nominal[i].off));
      if (gapError > e.maxGap) {
        e.maxGap = gapError;
        e.worstGap = i;
        e.worstGapMeasured = gap;
      }
    }
  }
  return e;
}

}  // namespace wavtest
