// Line input with echo at the console's cursor.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace plat {

// Reads one line from the keyboard with echo: printable keys are appended
// and echoed, Backspace erases the last one, Escape erases the whole entry,
// extended keys are ignored, Enter ends the line and moves the cursor to the
// next one.  At most maxLen characters (code page 437 bytes) are taken.
std::string ReadLine(std::size_t maxLen = 255);
// The same, except that Escape abandons the entry: nullopt.
std::optional<std::string> ReadLineOrCancel(std::size_t maxLen = 255);

}  // namespace plat
