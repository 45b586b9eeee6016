// SPDX-License-Identifier: GPL-3.0-or-later
// The text adapter: 16 KB of video memory at segment B800h (B000h in mode 7),
// the palette registers and the BIOS cursor.  The backend draws cells
// 0..1999 of the active segment on the terminal.
#pragma once
#include <cstdint>

namespace plat {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenCols * kScreenRows;  // cells on the screen
constexpr int kVideoCells = 8192;                        // cells in 16 KB
constexpr int kVideoBytes = 2 * kVideoCells;

constexpr std::uint16_t kColourSegment = 0xB800;
constexpr std::uint16_t kMonoSegment = 0xB000;

// The 16 KB at the start of a video segment (B800h or B000h): cell n is the
// character byte at 2n and the attribute byte at 2n + 1.
std::uint8_t* VideoSegment(std::uint16_t segment);

// The segment the current mode displays: B000h in mode 7, B800h otherwise.
std::uint16_t ActiveSegment();
std::uint8_t* ActiveVideo();

// Current BIOS video mode (2, 3 or 7 on this adapter).
int VideoMode();
// Sets the mode number; the console's TextMode clears and resets around it.
void SetVideoMode(int mode);
// Counts the mode selections: a display that sees it change shows the
// whole screen afresh, as a monitor does after a mode set.
unsigned ModeSelections();

// INT 10h AX=1000h: palette register reg (0..15) shows colour value.  The
// default map is the identity (register n shows colour n); a register set
// to 0 shows its colour as black.
void BiosSetPalette(std::uint8_t reg, std::uint8_t value);
std::uint8_t PaletteRegister(std::uint8_t reg);

// INT 10h AH=02h, page 0: hardware cursor to row, col (from 0).  Row 25
// parks the cursor below the screen, where it is not drawn.
void BiosSetCursor(int row, int col);
void BiosCursor(int& row, int& col);

// Resets the adapter to power-on state (tests and start-up).
void ResetVideo();

}  // namespace plat
