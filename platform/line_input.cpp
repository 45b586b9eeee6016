// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line_input.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/keyboard.h"

namespace plat {
namespace {

// Scan codes of the editing keys (the same numbers as the key table's).
constexpr std::uint8_t kHomeKey = 71, kLeftKey = 75, kRightKey = 77, kEndKey = 79, kDeleteKey = 83;

// The cursor as a count of cells from the window's top-left, row by row:
// the line being edited may wrap over several rows of the window.
int CursorCell() {
  const ConsoleState c = GetConsoleState();
  return (c.curY - 1) * (c.x2 - c.x1 + 1) + (c.curX - 1);
}

void MoveCursorBy(int cells) {
  const ConsoleState c = GetConsoleState();
  const int width = c.x2 - c.x1 + 1, height = c.y2 - c.y1 + 1;
  int cell = CursorCell() + cells;
  if (cell < 0) cell = 0;
  if (cell > width * height - 1) cell = width * height - 1;
  GotoXY(cell % width + 1, cell / width + 1);
}

// Writes the line from `from` to its end, then `blanks` blanks over what
// stood after it, and puts the cursor back at `from`.
void RedrawFrom(const std::string& line, std::size_t from, int blanks) {
  Write(std::string_view(line).substr(from));
  for (int i = 0; i < blanks; ++i) WriteChar(' ');
  MoveCursorBy(-static_cast<int>(line.size() - from) - blanks);
}

std::optional<std::string> ReadLineWith(std::size_t maxLen, bool escapeCancels) {
  std::string line;
  std::size_t pos = 0;  // where the next character goes, 0..size
  for (;;) {
    std::uint8_t ch = ReadKey();
    if (ch == 0) {
      std::uint8_t code = ReadKey();
      if (code == kLeftKey && pos > 0) {
        --pos;
        MoveCursorBy(-1);
      } else if (code == kRightKey && pos < line.size()) {
        ++pos;
        MoveCursorBy(1);
      } else if (code == kHomeKey) {
        MoveCursorBy(-static_cast<int>(pos));
        pos = 0;
      } else if (code == kEndKey) {
        MoveCursorBy(static_cast<int>(line.size() - pos));
        pos = line.size();
      } else if (code == kDeleteKey && pos < line.size()) {
        line.erase(pos, 1);
        RedrawFrom(line, pos, 1);
      }
      continue;  // other extended keys have no meaning here
    }
    if (ch == 0x0D) {
      MoveCursorBy(static_cast<int>(line.size() - pos));
      WriteLn();
      return line;
    }
    if (ch == 0x08) {
      if (pos == line.size() && pos > 0) {
        line.pop_back();
        --pos;
        EraseBack();
      } else if (pos > 0) {
        --pos;
        line.erase(pos, 1);
        MoveCursorBy(-1);
        RedrawFrom(line, pos, 1);
      }
      continue;
    }
    if (ch == 0x1B) {
      MoveCursorBy(static_cast<int>(line.size() - pos));
      if (escapeCancels) {
        WriteLn();
        return std::nullopt;
      }
      while (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
      pos = 0;
      continue;
    }
    if (ch < 0x20) continue;
    if (line.size() >= maxLen) continue;
    line.insert(pos, 1, static_cast<char>(ch));
    if (pos + 1 == line.size()) {
      WriteChar(ch);
    } else {
      RedrawFrom(line, pos, 0);
      MoveCursorBy(1);
    }
    ++pos;
  }
}

}  // namespace

// With escapeCancels false the loop returns only on Enter, so there is a value to dereference.
std::string ReadLine(std::size_t maxLen) { return *ReadLineWith(maxLen, false); }

std::optional<std::string> ReadLineOrCancel(std::size_t maxLen) { return ReadLineWith(maxLen, true); }

}  // namespace plat
