// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/read_number.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/line_input.h"

// Turns a typed line into a signed 16-bit number; the two prompt readers fetch a line and pass it
// here. A bad line gives 0, the same as a typed 0, so callers cannot tell them apart.
std::int16_t ParseNumber(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  bool hex = false;
  // The sign goes before the "$": "-$10" is -16, "$-10" is 0.
  if (i < line.size() && line[i] == '$') {
    hex = true;
    ++i;
  }
  if (i >= line.size()) return 0;
  std::uint64_t value = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return 0;  // anything after the digits, a blank included, is an error
    value = value * (hex ? 16u : 10u) + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow however long the line is.
    if (hex ? value > 0xFFFFFFFFull : value > 2147483647ull) return 0;
  }
  if (negative) value = ~value + 1;
  // Larger numbers wrap: 40000 becomes -25536, and 65536 becomes 0.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::int16_t ReadNumber() { return ParseNumber(plat::ReadLine(255)); }

std::optional<std::int16_t> ReadNumberOrCancel() {
  std::optional<std::string> line = plat::ReadLineOrCancel(255);
  if (!line) return std::nullopt;
  return ParseNumber(*line);
}
