// The real backend's terminal: raw input, drawing of the text screen, and
// giving the terminal back exactly as it was found on every way out.
#pragma once
#include <string>

namespace plat {

struct TerminalOptions {
  bool mouse = true;  // switch on mouse reporting
};

// Takes over standard input and output, which must be a terminal.  Nothing
// is drawn and no mode is sent until the first drawing, so a program that
// ends before it leaves the terminal untouched.  False (with a reason) when
// the terminal cannot be set up.
bool TerminalStart(const TerminalOptions& options, std::string& why);

// Draws what is left to draw and gives the terminal back: modes, cursor,
// mouse reporting, colours, the input settings.  Safe to call more than once.
void TerminalStop();

// The text mode the terminal can show: ZELTRAN_VIDEO (2, 3 or 7) if set,
// 7 where NO_COLOR is set or the terminal has no colour, else 3.
int DetectVideoMode();

}  // namespace plat
