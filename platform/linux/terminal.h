// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's terminal: raw input, drawing of the text screen, and
// giving the terminal back exactly as it was found on every way out.
#pragma once
#include <string>

#include "platform/host_config.h"

namespace plat {

struct TerminalOptions {
  bool mouse = true;  // switch on mouse reporting
};

// Takes over standard input and output, which must be a terminal.  Nothing
// is drawn and no mode is sent until the first drawing, so a program that
// ends before it leaves the terminal untouched.  The colours and the text
// mode follow the terminal's description and the environment (COLORTERM,
// XTERM_VERSION, TERM, ZELTRAN_VIDEO, NO_COLOR).  False (with a reason)
// when the terminal cannot be set up.
bool TerminalStart(const TerminalOptions& options, const HostConfig& host, std::string& why);

// Draws what is left to draw and gives the terminal back: modes, cursor,
// mouse reporting, colours, the input settings.  Safe to call more than once.
void TerminalStop();

}  // namespace plat
