// SPDX-License-Identifier: GPL-3.0-or-later
// DTR and RTS of a serial port, for the real-backend tests.  A
// pseudo-terminal has no modem lines (TIOCMGET and TIOCMBIS on it fail), so
// what the program does to them cannot be seen on one.  The test binary is
// linked with open, close, ioctl and tcsetattr wrapped (ld --wrap); for the
// one watched path they act on DTR and RTS as the Linux kernel does on a
// serial port:
//   - every open raises DTR and RTS, unless the speed is 0;
//   - setting a speed other than 0 on a port whose speed was 0 raises DTR,
//     and RTS unless CRTSCTS is set; setting speed 0 lowers both;
//   - the last close of the program's descriptors lowers both only when
//     HUPCL is set (the test clears it, as `stty -hupcl` does, so the lines
//     stay as the program left them);
//   - TIOCMBIS, TIOCMBIC and TIOCMSET change DTR and RTS; TIOCMGET reports
//     them with CTS, DSR and DCD asserted, a peer that is ready.
// Everything else goes to the real calls.
#pragma once
#include <string>
#include <vector>

namespace modemlines {

// From now on, opens of path are the serial port above, with nothing
// recorded yet.  An empty path watches nothing.
void Watch(const std::string& path);

struct Step {
  std::string what;  // "open", "close", "tcsetattr", "TIOCMBIS", "TIOCMBIC", "TIOCMSET", "TIOCMGET"
  int lines;         // TIOCM_DTR and TIOCM_RTS after it
};
// Every operation on the watched port since Watch, in order.
std::vector<Step> Steps();
// TIOCM_DTR and TIOCM_RTS now.
int Lines();
// Descriptors of the watched port the program holds open.
int OpenCount();

// From now on the watched port refuses, with the system's error number
// error, its line settings (tcsetattr) and/or its modem lines (TIOCMGET,
// TIOCMBIS, TIOCMBIC, TIOCMSET), as a serial adapter pulled out does; the
// refused calls change nothing and are recorded with " refused" after
// their name.  Watch ends the refusals.
void Refuse(bool settings, bool lines, int error);

}  // namespace modemlines
