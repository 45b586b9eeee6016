// SPDX-License-Identifier: GPL-3.0-or-later
// Line input with echo at the console's cursor.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace plat {

// Reads one line from the keyboard with echo: printable keys are put in at
// the cursor and echoed, Left, Right, Home and End move within the line,
// Backspace erases the character before the cursor and Delete the one under
// it, Escape erases the whole entry, other extended keys are ignored, Enter
// ends the line and moves the cursor to the next one.  At most maxLen
// characters (code page 437 bytes) are taken.
std::string ReadLine(std::size_t maxLen = 255);
// The same, except that Escape abandons the entry: nullopt, with the cursor
// moved to the next line.
std::optional<std::string> ReadLineOrCancel(std::size_t maxLen = 255);

}  // namespace plat
