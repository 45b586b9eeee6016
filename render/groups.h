// SPDX-License-Identifier: GPL-3.0-or-later
// Random groups for a file: drawn as a random-group run draws them, with
// its no-repeat rule over the whole file, opened by its preamble.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

// The preamble a run sends before its groups.
inline constexpr std::string_view kPreamble = "VVV = ";

// How the groups' characters are drawn, as the learning options have it:
// under the no-repeat rule or freely, and with weights (weak characters
// more often) or without.
struct GroupDraw {
  bool freeDraw = false;
  std::optional<std::array<int, 256>> weights;
};

// n groups of five characters of `set` (bytes of code page 437), each
// followed by one space: the format of a group file.  Draws from the
// program's one generator.
std::string DrawGroups(std::string_view set, int n, const GroupDraw& draw = {});
