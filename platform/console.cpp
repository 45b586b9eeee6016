#include "platform/console.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/keyboard.h"
#include "platform/video.h"

namespace plat {
namespace {

struct Console {
  int x1 = 1, y1 = 1, x2 = kScreenCols, y2 = kScreenRows;  // window, screen cells from 1
  int curX = 1, curY = 1;                                  // inside the window, from 1
  std::uint8_t attr = 0x07;
  std::uint8_t normAttr = 0x07;
};

Console& C() {
  static Console c;
  return c;
}

int Width() { return C().x2 - C().x1 + 1; }
int Height() { return C().y2 - C().y1 + 1; }

std::uint8_t* CellAt(int screenX, int screenY) {  // from 1
  return ActiveVideo() + 2 * ((screenY - 1) * kScreenCols + (screenX - 1));
}

void SyncCursor() {
  const Console& c = C();
  BiosSetCursor(c.y1 - 1 + c.curY - 1, c.x1 - 1 + c.curX - 1);
}

void ScrollUp() {
  Console& c = C();
  for (int y = c.y1; y < c.y2; ++y)
    std::memmove(CellAt(c.x1, y), CellAt(c.x1, y + 1), 2 * static_cast<std::size_t>(Width()));
  std::uint8_t* last = CellAt(c.x1, c.y2);
  for (int i = 0; i < Width(); ++i) {
    last[2 * i] = ' ';
    last[2 * i + 1] = c.attr;
  }
}

void LineFeed() {
  Console& c = C();
  if (c.curY < Height()) {
    ++c.curY;
  } else {
    ScrollUp();
  }
}

void PutRaw(std::uint8_t ch) {
  Console& c = C();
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
  if (++c.curX > Width()) {
    c.curX = 1;
    LineFeed();
  }
}

}  // namespace

void SetNormalAttribute(std::uint8_t attr) { C().normAttr = attr; }
std::uint8_t NormalAttribute() { return C().normAttr; }

void TextMode(int mode) {
  SetVideoMode(mode);
  for (int i = 0; i < 16; ++i) BiosSetPalette(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i));
  Console& c = C();
  c.attr = c.normAttr;
  Window(1, 1, kScreenCols, kScreenRows);
  ClrScr();
}

void Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kScreenCols || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
  Console& c = C();
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.curX = c.curY = 1;
  SyncCursor();
}

void ClrScr() {
  Console& c = C();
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
  C().attr = static_cast<std::uint8_t>((C().attr & 0x70) | (colour & 0x8F));
}
void TextBackground(int colour) {
  C().attr = static_cast<std::uint8_t>((C().attr & 0x8F) | ((colour & 0x07) << 4));
}
std::uint8_t TextAttr() { return C().attr; }
void SetTextAttr(std::uint8_t attr) { C().attr = attr; }

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > Width() || y > Height()) return;
  C().curX = x;
  C().curY = y;
  SyncCursor();
}
int WhereX() { return C().curX; }
int WhereY() { return C().curY; }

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

namespace {

std::optional<std::string> ReadLineWith(std::size_t maxLen, bool escapeCancels) {
  std::string line;
  auto eraseLast = [] {
    Console& c = C();
    if (c.curX > 1) {
      --c.curX;
    } else if (c.curY > 1) {
      --c.curY;
      c.curX = Width();
    } else {
      return;
    }
    std::uint8_t* cell = CellAt(c.x1 + c.curX - 1, c.y1 + c.curY - 1);
    cell[0] = ' ';
    cell[1] = c.attr;
    SyncCursor();
  };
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
        eraseLast();
      }
      continue;
    }
    if (ch == 0x1B && escapeCancels) return std::nullopt;
    if (ch == 0x1B) {
      while (!line.empty()) {
        line.pop_back();
        eraseLast();
      }
      continue;
    }
    if (ch < 0x20) continue;
    if (line.size() >= maxLen) continue;
    line.push_back(static_cast<char>(ch));
    WriteChar(ch);
  }
}

}  // namespace

std::string ReadLine(std::size_t maxLen) { return *ReadLineWith(maxLen, false); }

std::optional<std::string> ReadLineOrCancel(std::size_t maxLen) { return ReadLineWith(maxLen, true); }

ConsoleState GetConsoleState() {
  const Console& c = C();
  return ConsoleState{c.x1, c.y1, c.x2, c.y2, c.curX, c.curY, c.attr};
}

void ResetConsole() { C() = Console{}; }

}  // namespace plat
