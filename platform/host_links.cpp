// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host_links.h"

#include <charconv>

namespace plat {
namespace {

// A decimal number of at most digits digits, the whole text; nullopt else.
std::optional<unsigned> Decimal(std::string_view text, std::size_t digits) {
  // Callers allow 3 or 5 digits, so the value cannot overflow unsigned.
  if (text.empty() || text.size() > digits) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit: "12a" yields 12, and only the end check refuses it.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> DottedQuad(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part takes all the text left, so "1.2.3.4.5" ends with "4.5", which Decimal
    // refuses.
    std::size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::optional<unsigned> byte = Decimal(text.substr(0, dot), 3);
    if (!byte || *byte > 255) return std::nullopt;
    address = (address << 8) | *byte;
    text.remove_prefix(dot == text.size() ? dot : dot + 1);
  }
  return address;
}

}  // namespace

std::optional<WinkeyerChoice> ParseWinkeyerChoice(const std::optional<std::string>& value) {
  if (!value || value->empty() || *value == "none") return WinkeyerChoice{};
  if (*value == "pty") return WinkeyerChoice{true, ""};
  // A bare "pty:" names no path and falls through to nullopt, the answer for malformed text.
  if (value->rfind("pty:", 0) == 0 && value->size() > 4) return WinkeyerChoice{true, value->substr(4)};
  return std::nullopt;
}

std::optional<ServerChoice> ParseServerChoice(const std::optional<std::string>& value) {
  if (!value || value->empty() || *value == "none") return ServerChoice{};
  std::string_view text = *value;
  ServerChoice choice;
  choice.wanted = true;
  std::size_t colon = text.rfind(':');
  // Without a colon the whole text is the port and the address keeps its default; ":7000" is
  // refused for its empty address.
  if (colon != std::string_view::npos) {
    std::optional<std::uint32_t> address = DottedQuad(text.substr(0, colon));
    if (!address) return std::nullopt;
    choice.address = *address;
    text.remove_prefix(colon + 1);
  }
  std::optional<unsigned> port = Decimal(text, 5);
  // Five digits reach 99999, so the range is checked before the value is narrowed to 16 bits.
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  choice.port = static_cast<std::uint16_t>(*port);
  return choice;
}

std::string ServerAddressText(const ServerChoice& choice) {
  std::string text;
  // Undoes DottedQuad from the top byte down; the colon follows the byte at shift 0.
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += std::to_string((choice.address >> shift) & 0xFF);
    text += shift ? "." : ":";
  }
  return text + std::to_string(choice.port);
}

}  // namespace plat
