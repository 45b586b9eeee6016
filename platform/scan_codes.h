// SPDX-License-Identifier: GPL-3.0-or-later
// The scan codes of the extended keys the program knows: the second byte
// the keyboard gives for each (the first is 0).  Commands, click maps, the
// idle timer and the menus all speak in these.
#pragma once
#include <cstdint>

namespace scan {

// Names the codes as compile-time constants. A number means such a key only after a first byte of
// 0, since alone it is a plain character: 59 is a semicolon, 72 the letter H. The Alt letters are
// numbered by the key's place on the keyboard, not by alphabet: Q is 16, W 17 and R 19.
inline constexpr std::uint8_t kAltO = 24;
inline constexpr std::uint8_t kAltP = 25;
inline constexpr std::uint8_t kAltR = 19;
inline constexpr std::uint8_t kAltS = 31;
inline constexpr std::uint8_t kAltU = 22;
inline constexpr std::uint8_t kAltD = 32;
inline constexpr std::uint8_t kAltG = 34;
inline constexpr std::uint8_t kAltH = 35;
inline constexpr std::uint8_t kAltK = 37;
inline constexpr std::uint8_t kAltL = 38;
inline constexpr std::uint8_t kAltX = 45;
inline constexpr std::uint8_t kAltC = 46;
inline constexpr std::uint8_t kAltB = 48;
inline constexpr std::uint8_t kAltW = 17;
inline constexpr std::uint8_t kAltQ = 16;
// F1 to F10 run without a gap: Fn is 58 + n.
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF2 = 60;
inline constexpr std::uint8_t kF3 = 61;
inline constexpr std::uint8_t kF4 = 62;
inline constexpr std::uint8_t kF5 = 63;
inline constexpr std::uint8_t kF6 = 64;
inline constexpr std::uint8_t kF7 = 65;
inline constexpr std::uint8_t kF8 = 66;
inline constexpr std::uint8_t kF9 = 67;
inline constexpr std::uint8_t kF10 = 68;
// The cursor keys follow the rows of the numeric keypad: 71 to 73, 75 to 77, 79 to 81.
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
// Function keys with a shift key form blocks of ten: Shift is 83 + n, Ctrl 93 + n, Alt 103 + n, so
// Ctrl F6 is 99.
inline constexpr std::uint8_t kShiftF10 = 93;
inline constexpr std::uint8_t kCtrlF6 = 99;
inline constexpr std::uint8_t kCtrlF9 = 102;
inline constexpr std::uint8_t kCtrlF10 = 103;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kAltF2 = 105;
inline constexpr std::uint8_t kAltF6 = 109;
inline constexpr std::uint8_t kAltF7 = 110;
inline constexpr std::uint8_t kAltF9 = 112;
inline constexpr std::uint8_t kAltF10 = 113;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
// The Alt digits start at 120 with Alt 1, and 0 comes after 9.
inline constexpr std::uint8_t kAlt0 = 129;

}  // namespace scan
