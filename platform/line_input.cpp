/*
 * Keeps the stored line and the screen in step: a character is echoed only when stored, and erased
 * on screen when removed.
 */
#include "platform/line_input.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace plat {
namespace {

std::optional<std::string> ReadLineWith(std::size_t maxLen, bool escapeCancels) {
  std::string line;
  for (;;) {
    std::uint8_t ch = ReadKey();
    if (ch == 0) {
      ReadKey();  // the scan code of an extended key: no meaning here
      continue;
    }
    if (ch == 0x0D) {
      WriteLn();
      return line;
    }
    if (ch == 0x08) {
      if (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
      continue;
    }
    if (ch == 0x1B && escapeCancels) return std::nullopt;
    if (ch == 0x1B) {
      while (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
      continue;
    }
    if (ch < 0x20) continue;
    // Checked after the editing keys, so Backspace, Escape and Enter still work on a full line.
    if (line.size() >= maxLen) continue;
    line.push_back(static_cast<char>(ch));
    WriteChar(ch);
  }
}

}  // namespace

// With escapeCancels false the loop returns only on Enter, so there is a value to dereference.
std::string ReadLine(std::size_t maxLen) { return *ReadLineWith(maxLen, false); }

std::optional<std::string> ReadLineOrCancel(std::size_t maxLen) { return ReadLineWith(maxLen, true); }

}  // namespace plat
