// SPDX-License-Identifier: GPL-3.0-or-later
// The text console over video memory: a window given by its corners, the
// current colours, a cursor, and writes that wrap at the window's right edge
// and scroll it.  Coordinates are counted from 1, inside the window.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Selects a text mode: clears the screen, makes the whole screen the window
// and sets the colours back to the normal ones.
void TextMode(int mode);
// Records the colours found under the cursor when the program started.
void SetNormalAttribute(std::uint8_t attr);
std::uint8_t NormalAttribute();

// Window by its corners on the screen, from 1; the cursor goes to its top-left.
void Window(int x1, int y1, int x2, int y2);
void ClrScr();
void TextColor(int colour);       // 0..15
void TextBackground(int colour);  // 0..7
std::uint8_t TextAttr();
void SetTextAttr(std::uint8_t attr);

void GotoXY(int x, int y);  // inside the window
int WhereX();
int WhereY();

// Writes bytes at the cursor.  CR returns to column 1, LF moves down one
// line (scrolling at the bottom), BS moves back one column, BEL rings; every
// other byte is drawn as its glyph.
void Write(std::string_view bytes);
void WriteChar(std::uint8_t ch);
void WriteNumber(long value);
void WriteLn();  // CR LF

// Writes a line of the program's own (never one of the catalogue's seventy
// messages, which are laid out for their place) in the window, broken at
// spaces so that no word is cut at the window's edge; a word longer than a
// whole line is broken where it must be.  The cursor stays after the last
// word, as after Write.
void WriteWrapped(std::string_view text);

// Moves the cursor back one cell (to the last column of the line above
// from column 1) and blanks that cell in the current colours; nothing at
// the window's top-left.  Erases the last character of an echoed entry.
void EraseBack();

// Ctrl-Break: when one is pending and not yet being handled, writes "^C"
// and a line break and ends the program with exit code 255.  Called by the
// key reads and the console writes.
void CheckBreak();

// The window's corners on the screen (from 1), for the code that saves and
// restores the whole console state.
struct ConsoleState {
  int x1, y1, x2, y2;
  int curX, curY;  // cursor inside the window, from 1
  std::uint8_t attr;
};
ConsoleState GetConsoleState();

// Resets the console (window, colours, cursor) to power-on state.
void ResetConsole();

}  // namespace plat
