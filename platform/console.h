// The text console over video memory: a window given by its corners, the
// current colours, a cursor, writes that wrap at the window's right edge and
// scroll it, and line input with echo.  Coordinates are counted from 1,
// inside the window.
#pragma once
#include <cstdint>
#include <optional>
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

// Reads one line from the keyboard with echo: printable keys are appended
// and echoed, Backspace erases the last one, Escape erases the whole entry,
// extended keys are ignored, Enter ends the line and moves the cursor to the
// next one.  At most maxLen characters (code page 437 bytes) are taken.
std::string ReadLine(std::size_t maxLen = 255);
// The same, except that Escape abandons the entry: nullopt.
std::optional<std::string> ReadLineOrCancel(std::size_t maxLen = 255);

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
