// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the logo and farewell screens: rows of code page 437 block
// graphics, each exactly one 80-column screen row.
#pragma once

// Rows 7-12 of the logo screen: the product name and version in block
// letters; 80 bytes each.
extern const char* const kLogoLetters[6];

// Rows 1-12 of the exit screen: a farewell greeting on two lines of block
// lettering; 80 bytes each, the twelfth 79.
extern const char* const kFarewell[12];
