// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/key_edge_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Turns the text of key edges into a list and back. The parser cuts one line at a time off the
// front of the text, trims it, splits it at the first blank and tests it against the last edge
// kept. The list therefore starts with key down, alternates, and never goes back in time. A bad
// line ends the reading, with the edges before it still in the result. The writer does not test
// its input.
bool Blank(char c) { return c == ' ' || c == '\t'; }

// Times beyond this (about 115 days) are not a session's.
constexpr double kMaxMs = 1e10;

}  // namespace

EdgeFileRead ParseKeyEdges(std::string_view text) {
  EdgeFileRead r;
  int lineNo = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline must empty the text here: npos + 1 wraps to 0, and the same
    // line would be read for ever.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && Blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](EdgeFileRead::Fault f) {
      r.badLine = lineNo;
      r.fault = f;
      return r;
    };
    std::size_t sep = 0;
    while (sep < line.size() && !Blank(line[sep])) ++sep;
    std::string_view time = line.substr(0, sep);
    std::string_view rest = line.substr(sep);
    while (!rest.empty() && Blank(rest.front())) rest.remove_prefix(1);
    double ms = 0;
    auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), ms, std::chars_format::fixed);
    // The number must fill its field, so "12x" fails on end; from_chars also accepts "inf" and
    // "nan", which isfinite turns away.
    if (sep == 0 || ec != std::errc() || end != time.data() + time.size() || !std::isfinite(ms) || ms < 0 || ms > kMaxMs ||
        (rest != "0" && rest != "1"))
      return fail(EdgeFileRead::Fault::kNotAnEdge);
    const bool down = rest == "1";
    // Skipped before the order tests and not stored, so its time binds nothing: "50 0" then "10 1"
    // starts the list at 10.
    if (r.edges.empty() && !down) continue;  // a key already down when the file began
    // Equal times pass.
    if (!r.edges.empty() && ms < r.edges.back().ms) return fail(EdgeFileRead::Fault::kTimeGoesBack);
    if (!r.edges.empty() && r.edges.back().down == down) return fail(EdgeFileRead::Fault::kNotAlternating);
    r.edges.push_back({ms, down});
  }
  return r;
}

std::string FormatKeyEdges(const std::vector<TimedEdge>& edges, std::string_view comment) {
  std::string out = "# ";
  out += comment;
  out += '\n';
  const double first = edges.empty() ? 0 : edges.front().ms;
  for (const TimedEdge& e : edges) {
    char line[64];
    // Each time is rounded from the first edge, not from its neighbour, so errors do not add up:
    // 10.4, 20.8, 31.2 become 0, 10, 21.
    std::snprintf(line, sizeof line, "%.0f %d\n", std::round(e.ms - first), e.down ? 1 : 0);
    out += line;
  }
  return out;
}
