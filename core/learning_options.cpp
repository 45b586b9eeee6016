#include "core/learning_options.h"

#include <cerrno>
#include <charconv>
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

constexpr const char* kKeyerWords[kKeyerModeCount] = {"off", "iambic-a", "iambic-b", "ultimatic", "bug"};

}  // namespace

const char* KeyerModeWord(KeyerMode m) {
  const int i = static_cast<int>(m);
  return i >= 0 && i < kKeyerModeCount ? kKeyerWords[i] : kKeyerWords[0];
}

std::string FormatLearningOptions(const LearningOptionsState& o) {
  std::string out = "# Zeltran's learning options; the program rewrites this file.\n";
  out += std::string("draw ") + (o.freeDraw ? "free" : "rule") + "\n";
  if (o.runGroups > 0) out += "run groups " + std::to_string(o.runGroups) + "\n";
  else if (o.runMinutes > 0) out += "run minutes " + std::to_string(o.runMinutes) + "\n";
  else out += "run endless\n";
  out += std::string("drill ") + (o.drillWeak ? "on" : "off") + "\n";
  out += std::string("keyer ") + KeyerModeWord(o.keyer) + "\n";
  return out;
}

LearningOptionsState ParseLearningOptions(std::string_view text) {
  LearningOptionsState o;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "draw free") o.freeDraw = true;
    else if (line == "draw rule") o.freeDraw = false;
    else if (line == "drill on") o.drillWeak = true;
    else if (line == "drill off") o.drillWeak = false;
    else if (line.substr(0, 6) == "keyer ") {
      for (int i = 0; i < kKeyerModeCount; ++i)
        if (line.substr(6) == kKeyerWords[i]) o.keyer = static_cast<KeyerMode>(i);
    } else if (line == "run endless") o.runGroups = o.runMinutes = 0;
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
