// SPDX-License-Identifier: GPL-3.0-or-later
// The printer LPT1: one output device, opened once at start-up and kept open
// until the program ends.  Bytes go to it untranslated (the device is used in
// raw mode: no conversion of line ends, no end-of-file byte, every code-page
// byte as it is).
//
// The device keeps an output error state: once a write has failed, every
// further write does nothing and fails too, until PrinterClearError.  A
// printer that cannot be opened fails every write.
#pragma once
#include <cstddef>

namespace plat {

// Opens the printer (closing it first if it is open); true when it opened.
bool PrinterOpen();
// Sends n bytes; false when the device did not take all of them (not open,
// not accepting data, or an earlier write failed).  Never waits for the
// device.
bool PrinterWrite(const void* bytes, std::size_t n);
// Reads and clears the output error state: true when a write had failed.
bool PrinterClearError();
// Closes the printer; nothing when it is not open.
void PrinterClose();

}  // namespace plat
