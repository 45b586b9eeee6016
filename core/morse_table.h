// SPDX-License-Identifier: GPL-3.0-or-later
// The character table: element strings of dots and dashes by byte value of
// code page 437.  Letters are looked up in lower case.
#pragma once
#include <cstdint>

// The element string of byte b as looked up (no folding here), or nullptr
// when b has none.  The space has none either: it stands for the word gap.
const char* MorseTable(std::uint8_t b);

// Number of bytes that have an element string.
int MorseTableEntries();
