// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ctrl_break.h"
#include "platform/host.h"
#include "platform/video.h"

namespace plat {
namespace {

// Keeps a text window on the screen and draws into it by writing character and attribute byte
// pairs straight to video memory. One shared state holds the window, the cursor inside it and the
// current attribute. Output goes from Write or WriteChar through a break check to PutRaw, which
// handles control codes, wrapping and scrolling; the BIOS cursor is brought into line once at the
// end.
struct Console {
  int x1 = 1, y1 = 1, x2 = kScreenCols, y2 = kScreenRows;  // window, screen cells from 1
  int curX = 1, curY = 1;                                  // inside the window, from 1
  std::uint8_t attr = 0x07;
  std::uint8_t normAttr = 0x07;
};

Console& ConsoleWindow() {
  static Console c;
  return c;
}

int Width() { return ConsoleWindow().x2 - ConsoleWindow().x1 + 1; }
int Height() { return ConsoleWindow().y2 - ConsoleWindow().y1 + 1; }

// Two bytes a cell, row by row: column 3 of row 1 lies at byte 4.
std::uint8_t* CellAt(int screenX, int screenY) {  // from 1
  return ActiveVideo() + 2 * ((screenY - 1) * kScreenCols + (screenX - 1));
}

// The BIOS call takes the row first and counts from 0 over the whole screen: curX 1 in a window
// starting at column 10 gives column 9.
void SyncCursor() {
  const Console& c = ConsoleWindow();
  BiosSetCursor(c.y1 - 1 + c.curY - 1, c.x1 - 1 + c.curX - 1);
}

void ScrollUp() {
  Console& c = ConsoleWindow();
  // Top to bottom, so each row is copied up before it is overwritten. A window of one row skips
  // this and is only blanked.
  for (int y = c.y1; y < c.y2; ++y)
    std::memmove(CellAt(c.x1, y), CellAt(c.x1, y + 1), 2 * static_cast<std::size_t>(Width()));
  std::uint8_t* last = CellAt(c.x1, c.y2);
  for (int i = 0; i < Width(); ++i) {
    last[2 * i] = ' ';
    last[2 * i + 1] = c.attr;
  }
}

void LineFeed() {
  Console& c = ConsoleWindow();
  if (c.curY < Height()) {
    ++c.curY;
  } else {
    ScrollUp();
  }
}

void PutRaw(std::uint8_t ch) {
  Console& c = ConsoleWindow();
  switch (ch) {
    case 0x0D:
      c.curX = 1;
      return;
    case 0x0A:
      LineFeed();
      return;
    case 0x08:
      if (c.curX > 1) --c.curX;
      return;
    case 0x07:
      return;  // the bell is not drawn
    default:
      break;
  }
  std::uint8_t* cell = CellAt(c.x1 + c.curX - 1, c.y1 + c.curY - 1);
  cell[0] = ch;
  cell[1] = c.attr;
  // Wraps as soon as the last column is filled, so a character put in the bottom right cell
  // scrolls the window at once.
  if (++c.curX > Width()) {
    c.curX = 1;
    LineFeed();
  }
}

}  // namespace

void SetNormalAttribute(std::uint8_t attr) { ConsoleWindow().normAttr = attr; }
std::uint8_t NormalAttribute() { return ConsoleWindow().normAttr; }

void TextMode(int mode) {
  SetVideoMode(mode);
  for (int i = 0; i < 16; ++i) BiosSetPalette(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  Console& c = ConsoleWindow();
  // Set before ClrScr, which fills the cells with the current attribute.
  c.attr = c.normAttr;
  Window(1, 1, kScreenCols, kScreenRows);
  ClrScr();
}

void Window(int x1, int y1, int x2, int y2) {
  // A rectangle that does not fit leaves both window and cursor as they were.
  if (x1 < 1 || y1 < 1 || x2 > kScreenCols || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
  Console& c = ConsoleWindow();
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.curX = c.curY = 1;
  SyncCursor();
}

void ClrScr() {
  Console& c = ConsoleWindow();
  for (int y = c.y1; y <= c.y2; ++y) {
    std::uint8_t* row = CellAt(c.x1, y);
    for (int i = 0; i < Width(); ++i) {
      row[2 * i] = ' ';
      row[2 * i + 1] = c.attr;
    }
  }
  c.curX = c.curY = 1;
  SyncCursor();
}

void TextColor(int colour) {
  // Bit 7 comes from the colour, not the old attribute: 0x17 with colour 0x0E becomes 0x1E.
  ConsoleWindow().attr = static_cast<std::uint8_t>((ConsoleWindow().attr & 0x70) | (colour & 0x8F));
}
void TextBackground(int colour) {
  ConsoleWindow().attr = static_cast<std::uint8_t>((ConsoleWindow().attr & 0x8F) | ((colour & 0x07) << 4));
}
std::uint8_t TextAttr() { return ConsoleWindow().attr; }
void SetTextAttr(std::uint8_t attr) { ConsoleWindow().attr = attr; }

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > Width() || y > Height()) return;
  ConsoleWindow().curX = x;
  ConsoleWindow().curY = y;
  SyncCursor();
}
int WhereX() { return ConsoleWindow().curX; }
int WhereY() { return ConsoleWindow().curY; }

void Write(std::string_view bytes) {
  CheckBreak();
  for (char ch : bytes) PutRaw(static_cast<std::uint8_t>(ch));
  SyncCursor();
}

void WriteChar(std::uint8_t ch) {
  CheckBreak();
  PutRaw(ch);
  SyncCursor();
}

void WriteNumber(long value) { Write(std::to_string(value)); }

void WriteLn() { Write("\r\n"); }

void EraseBack() {
  Console& c = ConsoleWindow();
  if (c.curX > 1) {
    --c.curX;
  } else if (c.curY > 1) {
    --c.curY;
    c.curX = Width();
  } else {
    // At the window's top left there is nothing to step back to, so no cell is erased.
    return;
  }
  std::uint8_t* cell = CellAt(c.x1 + c.curX - 1, c.y1 + c.curY - 1);
  cell[0] = ' ';
  cell[1] = c.attr;
  SyncCursor();
}

void CheckBreak() {
  if (!TakeBreak()) return;
  // Write checks for a break again, so this relies on TakeBreak having consumed the one it
  // reported.
  Write("^C");
  WriteLn();
  Terminate(255);
}

void WriteWrapped(std::string_view text) {
  const ConsoleState c = GetConsoleState();
  // One column short of the edge: a line that filled it would move the
  // cursor on by itself and leave an empty line after the last one.
  const std::size_t width = static_cast<std::size_t>(std::max(2, c.x2 - c.x1 + 1) - 1);
  std::string line;
  std::size_t pos = 0;
  bool first = true;
  auto flush = [&] {
    // The break goes before every line but the first, so the cursor ends right after the last
    // word.
    if (!first) WriteLn();
    first = false;
    Write(line);
    line.clear();
  };
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(pos, end - pos));
    pos = end + 1;
    // Runs of spaces give empty words; skipping them leaves one space between words.
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) flush();
    // At width 10, a word of 25 letters is written as two pieces of 10, and the remaining 5 start
    // a line that later words may join.
    while (word.size() > width) {
      if (!line.empty()) flush();
      line = word.substr(0, width);
      word.erase(0, width);
      flush();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) flush();
}

ConsoleState GetConsoleState() {
  const Console& c = ConsoleWindow();
  return ConsoleState{c.x1, c.y1, c.x2, c.y2, c.curX, c.curY, c.attr};
}

void ResetConsole() { ConsoleWindow() = Console{}; }

}  // namespace plat
