// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers typed at the prompts, as arbitrary bytes: the conversion never
// fails, and where the line is a plain decimal or "$" hexadecimal number
// within its limits it agrees with the standard library's conversion.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/read_number.h"

namespace {

bool AllDigits(std::string_view s, bool hex) {
  if (s.empty()) return false;
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') ||
              (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!ok) return false;
  }
  return true;
}

// What the line should give; nothing when the reference does not judge it.
// Lines that follow the grammar but pass its limits give 0.
std::optional<int> Reference(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;  // empty or blanks
  std::string_view s = line.substr(i);
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  bool hex = !s.empty() && s[0] == '$';
  if (hex) s.remove_prefix(1);
  if (!AllDigits(s, hex)) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, hex ? 16 : 10);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return 0;
  if (hex ? value > 0xFFFFFFFFull : value > 2147483647ull) return 0;
  std::uint16_t low = static_cast<std::uint16_t>(value & 0xFFFF);
  if (negative) low = static_cast<std::uint16_t>(0x10000u - low);
  return static_cast<std::int16_t>(low);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::int16_t got = ParseNumber(line);
  std::optional<int> want = Reference(line);
  if (want && got != *want) std::abort();
  // Anything the grammar does not allow gives 0: a line with a byte that no
  // number has (a blank after the first non-blank included).
  if (line.find_first_not_of(" +-$0123456789abcdefABCDEF") != std::string_view::npos && got != 0)
    std::abort();
  return 0;
}
