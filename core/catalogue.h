// SPDX-License-Identifier: GPL-3.0-or-later
// The message catalogue: 70 numbered texts of the user interface, read once
// at start-up from ZELTRAN.ZLT in the working folder.
#pragma once
#include <array>
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kMessageCount = 70;
constexpr std::size_t kMessageMaxLen = 255;

// Entries 1..70; entry 0 is unused.
extern std::array<std::string, kMessageCount + 1> MessageCatalogue;

// Message n (1..70) as stored; an empty text for any other n.
const std::string& Message(int n);

// Texts beyond the seventy, for the program's later screens: the lines of
// a catalogue after its message 70 are messages 71 on (comments skipped as
// before).  nullptr for a number the catalogue does not carry; the caller
// then shows its built-in text.
constexpr int kMaxExtraMessages = 400;
const std::string* ExtraMessage(int n);

// "%1" to "%9" in a pattern replaced by the values given (one not given by
// nothing).
std::string FillIn(std::string_view pattern, std::initializer_list<std::string> values);

// Later text n for the user: the catalogue's line, or `english` where the
// catalogue does not carry it, with its values filled in.
std::string CatalogueText(int n, std::string_view english, std::initializer_list<std::string> values);

// Result of reading a catalogue: 0 when all 70 messages were read; else the
// error number the program ends with (2 file missing, 100 incomplete, or
// the system's own number for other failures).
struct CatalogueResult {
  int error = 0;
  std::string cause;  // what went wrong, for the error report
};

// Fills the catalogue from the bytes of a catalogue file.
CatalogueResult ParseCatalogue(std::string_view bytes);

// Reads "ZELTRAN.ZLT" from the working folder.
CatalogueResult LoadCatalogue();
