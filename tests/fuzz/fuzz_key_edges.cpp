// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file of key edges (the input split at its first NUL: the
// edges, then the text asked): the reading stops at a bad line or takes
// every edge, what is written reads back the same, and the check of the
// sending keeps its figures in range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scoring/key_edge_file.h"
#include "scoring/sending_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = all.find('\0');
  const std::string_view file = all.substr(0, cut);
  const std::string_view asked = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  const EdgeFileRead r = ParseKeyEdges(file);
  if ((r.fault == EdgeFileRead::Fault::kNone) != (r.badLine == 0)) std::abort();
  for (std::size_t i = 0; i < r.edges.size(); ++i) {
    if (r.edges[i].down != (i % 2 == 0)) std::abort();
    if (i > 0 && r.edges[i].ms < r.edges[i - 1].ms) std::abort();
  }
  const EdgeFileRead again = ParseKeyEdges(FormatKeyEdges(r.edges, "again"));
  if (again.fault != EdgeFileRead::Fault::kNone || again.edges.size() != r.edges.size()) std::abort();
  const SendingReport s = CheckSending(r.edges, asked);
  if (s.score < 0 || s.score > 100 || s.accuracy < 0 || s.accuracy > 100 || s.timing < 0 || s.timing > 100) std::abort();
  if (s.keyed && (!std::isfinite(s.dotMs) || !std::isfinite(s.dashDotRatio) || s.dashDotRatio < 0)) std::abort();
  if (s.keyed != (r.edges.size() >= 2)) std::abort();
  for (const SendingError& e : s.errors)
    if (!std::isfinite(e.dots) || e.dots < 0) std::abort();
  return 0;
}
