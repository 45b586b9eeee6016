// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/qrm_stations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

namespace audio {
namespace {

// Invents the other stations and keys their messages. DrawQrmStation fills in a station from a
// generator seeded with the band's seed and the station's index, KeyStationText turns a text into
// key-down spans, and StationEnvelope reads a slot's spans at a given sample. The slot's place
// only moves forward, so samples have to be asked for in rising order.
constexpr std::uint64_t kStationStream = 0x51A7'0000;

// The codes of the characters the stations' traffic uses.
const char* StationCode(char c) {
  static constexpr std::array<const char*, 26> kLetters = {
      ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",   ".---", "-.-",  ".-..", "--",
      "-.",   "---",  ".--.", "--.-", ".-.", "...",  "-",    "..-",  "...-", ".--",  "-..-", "-.--", "--.."};
  static constexpr std::array<const char*, 10> kFigures = {"-----", ".----", "..---", "...--", "....-",
                                                          ".....", "-....", "--...", "---..", "----."};
  if (c >= 'A' && c <= 'Z') return kLetters[static_cast<std::size_t>(c - 'A')];
  if (c >= '0' && c <= '9') return kFigures[static_cast<std::size_t>(c - '0')];
  if (c == '/') return "-..-.";
  if (c == '?') return "..--..";
  return nullptr;
}

std::string DrawCall(BandRandom& r) {
  static constexpr std::array<std::string_view, 24> kPrefixes = {
      "K", "W", "N", "AA", "VE", "DL", "G", "F", "I", "EA", "PA", "ON", "OK", "SP", "HA", "OH", "SM", "LA",
      "UA", "JA", "VK", "ZL", "LZ", "YU"};
  std::string call(kPrefixes[static_cast<std::size_t>(UniformInt(r, 0, kPrefixes.size() - 1))]);
  call += static_cast<char>('0' + UniformInt(r, 0, 9));
  const int letters = UniformInt(r, 1, 3);
  for (int i = 0; i < letters; ++i) call += static_cast<char>('A' + UniformInt(r, 0, 25));
  return call;
}

// The edge is centred on `at`, and the half sample makes it symmetric: with w = 4 it gives about
// 0.31 at at - 1 and 0.69 at `at`. It also keeps x from being 0, so a width of 0 is a clean step
// with no division.
double Rise(std::int64_t n, std::int64_t at, double w) {
  const double x = static_cast<double>(n - at) + 0.5;
  if (x <= -w / 2) return 0.0;
  if (x >= w / 2) return 1.0;
  return 0.5 + 0.5 * std::sin(std::numbers::pi * x / w);
}

}  // namespace

QrmStation DrawQrmStation(std::uint64_t seed, int index) {
  BandRandom r;
  SeedBandRandom(r, seed, kStationStream + static_cast<std::uint64_t>(index));
  QrmStation s;
  s.index = index;
  // One generator serves all the draws, so adding or moving one changes what is drawn after it for
  // the same seed.
  s.offsetHz = std::round((Uniform(r) * 2 - 1) * 300);
  s.amplitude = std::pow(10.0, (-9 + 12 * Uniform(r)) / 20);  // -9 to +3 dB
  s.cpm = UniformInt(r, 90, 220);
  s.repeats = UniformInt(r, 1, 5);
  s.call = DrawCall(r);
  switch (UniformInt(r, 0, 6)) {
    case 0: s.message = "QRL?"; break;
    case 1: s.message = "QRL? DE " + s.call; break;
    case 2: s.message = "5NN 14 " + s.call; break;
    case 3: s.message = "CQ CQ DE " + s.call + " " + s.call + " K"; break;
    default: s.message = "CQ CQ TEST " + s.call + " " + s.call + " TEST"; break;
  }
  return s;
}

std::vector<QrmTone> KeyStationText(const std::string& text, int cpm, std::int64_t from, int sampleRate) {
  // The dot of the program's speeds: 6250 / cpm ms.
  const double dot = sampleRate * 6.25 / std::max(1, cpm);
  std::vector<QrmTone> tones;
  // Time stays fractional and only the span ends are rounded, so rounding errors do not add up
  // over a long message.
  double t = 0;
  for (char c : text) {
    if (const char* code = StationCode(c)) {
      for (const char* e = code; *e; ++e) {
        const double len = *e == '-' ? 3 * dot : dot;
        tones.push_back({from + std::llround(t), from + std::llround(t + len)});
        t += len + dot;
      }
      // The last element already left one dot of silence; two more make the three between letters,
      // and a space's four more make seven.
      t += 2 * dot;
    } else {
      t += 4 * dot;
    }
  }
  return tones;
}

double StationEnvelope(QrmSlot& slot, std::int64_t n, double rampSamples) {
  // Half the ramp lies beyond the tone's end, so the tone is kept until its falling edge has
  // reached 0.
  const double half = rampSamples / 2 + 1;
  while (slot.next < slot.tones.size() && static_cast<double>(slot.tones[slot.next].off) + half < static_cast<double>(n)) ++slot.next;
  if (slot.next >= slot.tones.size()) return 0.0;
  const QrmTone& t = slot.tones[slot.next];
  return Rise(n, t.on, rampSamples) * (1.0 - Rise(n, t.off, rampSamples));
}

}  // namespace audio
