#include "core/learning_options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

LearningOptionsState LearningOptions;

namespace {

bool Number(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A decimal such as 12, -3 or 0.25 in lo..hi.
bool Decimal(std::string_view s, double lo, double hi, double& out) {
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if ((c < '0' || c > '9') && c != '-' && c != '.') return false;
  const std::string text(s);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::string Short(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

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
  if (line.substr(0, 5) != "band ") return false;
  line.remove_prefix(5);
  double v = 0;
  int n = 0;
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

std::string FormatLearningOptions(const LearningOptionsState& o) {
  std::string out = "# Zeltran's learning options; the program rewrites this file.\n";
  out += std::string("draw ") + (o.freeDraw ? "free" : "rule") + "\n";
  if (o.runGroups > 0) out += "run groups " + std::to_string(o.runGroups) + "\n";
  else if (o.runMinutes > 0) out += "run minutes " + std::to_string(o.runMinutes) + "\n";
  else out += "run endless\n";
  out += std::string("drill ") + (o.drillWeak ? "on" : "off") + "\n";
  FormatBand(o.band, out);
  return out;
}

LearningOptionsState ParseLearningOptions(std::string_view text) {
  LearningOptionsState o;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (ParseBand(line, o.band)) continue;
    if (line == "draw free") o.freeDraw = true;
    else if (line == "draw rule") o.freeDraw = false;
    else if (line == "drill on") o.drillWeak = true;
    else if (line == "drill off") o.drillWeak = false;
    else if (line == "run endless") o.runGroups = o.runMinutes = 0;
    else if (line.substr(0, 11) == "run groups " && Number(line.substr(11), 1, kMaxRunGroups, o.runGroups)) o.runMinutes = 0;
    else if (line.substr(0, 12) == "run minutes " && Number(line.substr(12), 1, kMaxRunMinutes, o.runMinutes)) o.runGroups = 0;
  }
  return o;
}

void LoadLearningOptions() {
  LearningOptions = ParseLearningOptions(plat::ReadWholeFile(kOptionsFileName, 4096).value_or(""));
}

bool SaveLearningOptions(std::string& why) {
  errno = 0;
  if (plat::ReplaceFile(kOptionsFileName, FormatLearningOptions(LearningOptions))) return true;
  why = errno != 0 ? std::strerror(errno) : "it could not be written";
  return false;
}
