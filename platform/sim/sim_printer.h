// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated PC's printer on LPT1: it records every byte it takes and
// can be made absent or made to stop taking data.  Not part of sim::Reset:
// tests that look at the printer call ResetPrinter themselves.
#pragma once
#include <string>

namespace plat::sim {

// Present, taking every byte, closed, nothing recorded.
void ResetPrinter();
// Whether the next PrinterOpen finds a printer.
void SetPrinterPresent(bool present);
// The printer takes n more bytes, then refuses every write (a printer out
// of paper or switched off); -1: no limit.
void SetPrinterAccepts(long n);

// The bytes the printer has taken.
const std::string& PrinterBytes();
// Writes that reached the printer (taken whole or in part, or refused);
// writes made while the error state is set do not reach it.
int PrinterWriteCalls();
bool PrinterIsOpen();
int PrinterOpenCount();

}  // namespace plat::sim
