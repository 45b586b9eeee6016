// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/learning_options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

// Keeps the learner's options in one global state and turns it into lines of text and back.
// Loading filters the file's lines by length, parses the rest and replaces the whole state; saving
// formats the state and replaces the whole file. Formatter and parser must agree on each word: a
// line the parser does not know is dropped without notice, so an option changed on one side only
// is lost at the next start.
LearningOptionsState LearningOptions;

namespace {

// The whole of s must be the number: "50x", "+5" and " 5" fail. out is written only on success, so
// a bad value leaves the option as it was.
bool Number(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// In the order of KeyerMode, as the index is cast to the enum and back. The same words are written
// and matched, so changing one makes files already saved lose that choice.
constexpr const char* kKeyerWords[kKeyerModeCount] = {"off", "iambic-a", "iambic-b", "ultimatic", "bug"};

// A decimal such as 12, -3 or 0.25 in lo..hi.
bool Decimal(std::string_view s, double lo, double hi, double& out) {
  // The length and character checks come first because strtod alone would also take leading
  // blanks, exponents, hexadecimal, "inf" and "nan".
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if ((c < '0' || c > '9') && c != '-' && c != '.') return false;
  const std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The characters allowed can still form "1-2" or "1.2.3"; strtod stops early on those, and the
  // end test turns them down.
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// %g drops trailing zeros: 12.0 gives "12", 0.25 gives "0.25".
std::string Short(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// With the band inactive the single line "band off" is written, so the width is not kept then.
void FormatBand(const audio::BandConditions& b, std::string& out) {
  if (!audio::BandActive(b)) {
    out += "band off\n";
    return;
  }
  if (b.noise) out += "band snr " + Short(b.snrDb) + "\n";
  if (b.qsbHz > 0) out += "band qsb " + Short(b.qsbHz) + "\n";
  if (b.flutter) out += "band flutter\n";
  if (b.qrnLevel > 0) out += "band qrn " + std::to_string(b.qrnLevel) + "\n";
  if (b.qrmStations > 0) out += "band qrm " + std::to_string(b.qrmStations) + "\n";
  out += "band width " + std::to_string(b.bandwidthHz) + "\n";
}

// One line of the band's; false when it is none of them.
bool ParseBand(std::string_view line, audio::BandConditions& b) {
  // False only when the prefix is missing. A line that starts with "band " counts as handled even
  // if its part is unknown or its value out of range; b then stays as it was.
  if (line.substr(0, 5) != "band ") return false;
  line.remove_prefix(5);
  double v = 0;
  int n = 0;
  // "off" also undoes the band lines read before it, while those after it switch parts on again.
  if (line == "off") b = audio::BandConditions{};
  else if (line == "flutter") b.flutter = true;
  else if (line.substr(0, 4) == "snr " && Decimal(line.substr(4), kMinSnrDb, kMaxSnrDb, v)) b.noise = true, b.snrDb = v;
  else if (line.substr(0, 4) == "qsb " && Decimal(line.substr(4), kMinQsbHz, kMaxQsbHz, v)) b.qsbHz = v;
  else if (line.substr(0, 4) == "qrn " && Number(line.substr(4), 0, audio::kMaxQrnLevel, n)) b.qrnLevel = n;
  else if (line.substr(0, 4) == "qrm " && Number(line.substr(4), 0, audio::kMaxQrmStations, n)) b.qrmStations = n;
  else if (line.substr(0, 6) == "width " && Number(line.substr(6), kMinBandwidthHz, kMaxBandwidthHz, n)) b.bandwidthHz = n;
  return true;
}

}  // namespace

const char* KeyerModeWord(KeyerMode m) {
  const int i = static_cast<int>(m);
  return i >= 0 && i < kKeyerModeCount ? kKeyerWords[i] : kKeyerWords[0];
}

std::string FormatLearningOptions(const LearningOptionsState& o) {
  std::string out = "# Zeltran's learning options; the program rewrites this file.\n";
  out += std::string("draw ") + (o.freeDraw ? "free" : "rule") + "\n";
  // Only one limit is written, groups before minutes, because on reading each one clears the
  // other.
  if (o.runGroups > 0) out += "run groups " + std::to_string(o.runGroups) + "\n";
  else if (o.runMinutes > 0) out += "run minutes " + std::to_string(o.runMinutes) + "\n";
  else out += "run endless\n";
  out += std::string("drill ") + (o.drillWeak ? "on" : "off") + "\n";
  out += std::string("timing ") + (o.standardTiming ? "standard" : "program") + "\n";
  // Left out when 0, which is what a fresh state holds.
  if (o.effectiveWpm > 0) out += "effective " + std::to_string(o.effectiveWpm) + "\n";
  out += std::string("speaker ") + (o.speakerSine ? "sine" : "square") + "\n";
  out += std::string("keyer ") + KeyerModeWord(o.keyer) + "\n";
  FormatBand(o.band, out);
  return out;
}

LearningOptionsState ParseLearningOptions(std::string_view text) {
  LearningOptionsState o;
  while (!text.empty()) {
    // Without a line feed nl is npos, and substr then takes the rest, so an unended last line
    // counts too.
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ParseBand(line, o.band)) continue;
    // For repeated options the last valid line wins. A run limit clears the other only if its
    // number passes: after "run groups 50", "run minutes 10" leaves 10 minutes and no group limit,
    // but "run minutes 700" leaves the 50 groups.
    if (line == "draw free") o.freeDraw = true;
    else if (line == "draw rule") o.freeDraw = false;
    else if (line == "drill on") o.drillWeak = true;
    else if (line == "drill off") o.drillWeak = false;
    else if (line == "timing standard") o.standardTiming = true;
    else if (line == "timing program") o.standardTiming = false;
    else if (line == "speaker sine") o.speakerSine = true;
    else if (line == "speaker square") o.speakerSine = false;
    else if (line.substr(0, 10) == "effective ") Number(line.substr(10), 0, kMaxEffectiveWpm, o.effectiveWpm);
    else if (line.substr(0, 6) == "keyer ") {
      // A word that matches none leaves the keyer mode unchanged.
      for (int i = 0; i < kKeyerModeCount; ++i)
        if (line.substr(6) == kKeyerWords[i]) o.keyer = static_cast<KeyerMode>(i);
    } else if (line == "run endless") o.runGroups = o.runMinutes = 0;
    else if (line.substr(0, 11) == "run groups " && Number(line.substr(11), 1, kMaxRunGroups, o.runGroups)) o.runMinutes = 0;
    else if (line.substr(0, 12) == "run minutes " && Number(line.substr(12), 1, kMaxRunMinutes, o.runMinutes)) o.runGroups = 0;
  }
  return o;
}

void LoadLearningOptions() {
  // Read line by line: a line longer than any option (junk, a file
  // pasted in by mistake) is passed over to its end, and the options
  // around it still count.  Reading stops after kMaxOptionsRead bytes.
  constexpr std::size_t kLongestLine = 255;
  constexpr std::size_t kMaxOptionsRead = 64u << 20;
  std::string kept;
  if (std::FILE* f = plat::OpenRegularFile(kOptionsFileName)) {
    std::string line;
    // Declared outside the read loop, like line, since a line may run across two buffers.
    bool tooLong = false;
    char buf[4096];
    std::size_t total = 0;
    std::size_t n = 0;
    while (total < kMaxOptionsRead && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      total += n;
      for (std::size_t i = 0; i < n; ++i) {
        if (buf[i] == '\n') {
          // An overlong line is dropped whole; its first 255 bytes are never parsed as an option.
          if (!tooLong) kept.append(line).push_back('\n');
          line.clear();
          tooLong = false;
        } else if (line.size() < kLongestLine) {
          line.push_back(buf[i]);
        } else {
          tooLong = true;
        }
      }
    }
    // The last line may have no line feed to add it in the loop.
    if (!tooLong) kept.append(line);
    std::fclose(f);
  }
  // Runs without a file too: the empty text parses to the defaults.
  LearningOptions = ParseLearningOptions(kept);
}

bool SaveLearningOptions(std::string& why) {
  // Cleared so that an error left by an earlier call is not reported as the reason.
  errno = 0;
  if (plat::ReplaceFile(kOptionsFileName, FormatLearningOptions(LearningOptions))) return true;
  why = errno != 0 ? std::strerror(errno) : "it could not be written";
  return false;
}
