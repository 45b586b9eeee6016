// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437: the byte set of the text screen, the catalogue and every
// string the program keeps.  Glyphs are shown on the terminal as Unicode.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Unicode code point of the glyph the PC shows for byte b (0..255), control
// range included (01h is a smiling face, 0Dh a note, ...).  Byte 0 is a blank.
char32_t Cp437Glyph(std::uint8_t b);

// The byte of code page 437 that stands for code point cp in typed text, or
// -1 when the code page has no such character.  Printable ASCII maps to
// itself; control characters are not typed text and give -1.
int Cp437FromUnicode(char32_t cp);

// Appends the UTF-8 form of cp to out.
void AppendUtf8(std::string& out, char32_t cp);

// Converts a CP437 byte string into UTF-8 for display outside the screen
// (stderr, file names shown by tools).
std::string Cp437ToUtf8(std::string_view bytes);

// Converts UTF-8 text (a file name from the system) into code page 437;
// characters the code page cannot hold, and malformed bytes, become '?'.
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace plat
