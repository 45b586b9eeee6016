// SPDX-License-Identifier: GPL-3.0-or-later
// Decoder of the bytes a terminal sends into PC keys, mouse reports and
// Ctrl-Break.  Pure: it keeps only its own parse state, so the real backend,
// the tests and the fuzzer drive it the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct InputEvent {
  enum Kind : std::uint8_t {
    Key,      // ch, scan: one BIOS key pair (ch 0 for an extended key)
    Mouse,    // buttons, col, row: the pointer state after one report
    Break,    // Ctrl-C
    Refused,  // codepoint: typed text that code page 437 cannot hold
  };
  Kind kind = Key;
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  std::uint8_t buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  std::uint16_t col = 0;     // text cell under the pointer, from 0
  std::uint16_t row = 0;
  char32_t codepoint = 0;
};

class TermDecoder {
 public:
  // How long a lone Escape (or an unfinished sequence) waits for the bytes
  // that would make it an Alt key or a function key.
  static constexpr std::int64_t kEscapeTimeoutMs = 25;

  // Decodes bytes read from the terminal at monotonic time nowMs, appending
  // every complete event to out.  Bytes that may begin a longer sequence are
  // held until more arrive or the deadline passes.
  void Feed(const std::uint8_t* data, std::size_t n, std::int64_t nowMs,
            std::vector<InputEvent>& out);

  // Monotonic time at which held bytes must be given up on, or -1 when
  // nothing is held.
  std::int64_t Deadline() const;

  // Called once the deadline has passed: held bytes are decoded as far as
  // they go (a lone ESC becomes the Escape key).
  void Expire(std::vector<InputEvent>& out);

 private:
  std::string pending_;
  std::int64_t pendingSince_ = -1;
  std::uint8_t buttons_ = 0;
};

}  // namespace plat
