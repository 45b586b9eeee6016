// SPDX-License-Identifier: GPL-3.0-or-later
// The file of a sending session's key edges: one line per edge, the time in
// milliseconds from the first edge, a blank, then 1 for key down or 0 for
// key up; lines starting with # are comments.  "0 1", "62 0", "124 1"...
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct TimedEdge {
  double ms = 0;  // from the first edge
  bool down = false;
};

struct EdgeFileRead {
  std::vector<TimedEdge> edges;
  int badLine = 0;  // the first line that is not an edge (from 1), 0 when all are
  enum class Fault { kNone, kNotAnEdge, kTimeGoesBack, kNotAlternating } fault = Fault::kNone;
};

// Reads the file's text.  Blank lines and comments are passed over; a line
// that is not "TIME 0|1" (the time a number from 0 to 10^10, possibly
// with a fraction), a time before the one above, or an edge that repeats the one
// above (down after down) stops the reading there with the line's number.
// A file that starts with a key-up edge is read from its first key-down.
EdgeFileRead ParseKeyEdges(std::string_view text);

// The text of edges at whole milliseconds from the first, with a comment
// line first.
std::string FormatKeyEdges(const std::vector<TimedEdge>& edges, std::string_view comment);
