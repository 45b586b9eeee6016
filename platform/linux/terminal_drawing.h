// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the real terminal backend: what the session (terminal_session.cpp:
// raw input, signals, start and stop) asks of the drawing
// (terminal_drawing.cpp: the text screen as escape sequences, colours,
// cursor), and the one thing the drawing tells the session.  Main and the
// tests use platform/linux/terminal.h.
#pragma once
#include <cstddef>

namespace plat::terminal {

// How a colour is named to the terminal: by its index in the terminal's own
// 16-colour palette, by the nearest of the 256-colour palette, or exactly.
enum class ColourDepth { kIndexed, k256, kDirect };

// What the session found out about the terminal at the start.
struct DrawingOptions {
  bool mouse = true;  // switch on mouse reporting
  int colours = 8;    // colours the terminal can show
  ColourDepth depth = ColourDepth::kIndexed;
};

// The sequences that give the terminal's modes back, for the drawing's own
// hand-back and for the session's crash handler, which may only call write
// and tcsetattr.  Meta keys: xterm sends Alt+letter as an 8-bit character
// unless its mode 1036 (metaSendsEscape) is set, so the program sets it
// while drawing; the terminal's own value is saved first (XTSAVE) and put
// back here (XTRESTORE). Nothing is asked of the terminal, so start-up never
// waits for an answer; terminals without the mode ignore all three.
inline constexpr char kRestoreModes[] =
    "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r\x1b[?7h\x1b[?25h";

// Writes everything to standard output, as far as the terminal takes it.
void WriteToTerminal(const char* p, std::size_t n);

// At the start: the terminal's size measured, nothing drawn yet.
void OpenScreen(const DrawingOptions& options);

// Draws what changed (force: even within 20 ms of the last drawing); the
// first drawing sets the modes.  Nothing before OpenScreen or after
// CloseScreen.
void DrawScreen(bool force);

// Draws what is left to draw, gives back every mode the drawing set and
// leaves the cursor for the shell: at the end on the line after the last
// one with text, so what the program drew last (the farewell) stays above
// the shell's prompt; at a suspend (belowScreen) below the whole screen,
// which the shell's lines must not write over.
void GiveBackScreen(bool belowScreen);

// At the stop: the screen given back, and nothing drawn until the next
// OpenScreen.
void CloseScreen();

// The terminal was resized: measured again, drawn afresh.
void ScreenResized();

// The shell had the terminal meanwhile (the program was stopped): measured
// again, the modes set and everything drawn afresh at the next drawing.
void ForgetShownScreen();

// Provided by the session: the drawing has set the terminal's modes, so a
// crash from now on gives them back.
void ArmCrashRestore();

}  // namespace plat::terminal
