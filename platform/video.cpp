// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/video.h"

#include <array>
#include <cstring>

namespace plat {
namespace {

// Keeps the text adapter's whole state in one object, built on first use, that the functions below
// reach through VideoState(). Callers draw by writing straight into the bytes VideoSegment
// returns. Setting a mode changes only the number and the count, and so which buffer ActiveVideo
// picks; the cells stay as they were.
struct Adapter {
  std::array<std::uint8_t, kVideoBytes> colour{};  // segment B800h
  std::array<std::uint8_t, kVideoBytes> mono{};    // segment B000h
  int mode = 3;
  std::array<std::uint8_t, 16> palette{};
  int cursorRow = 0;
  int cursorCol = 0;
  unsigned modeSelections = 0;
};

// Power-on state: blanks in light grey on black, the identity palette.
void PowerOn(Adapter& a) {
  for (int i = 0; i < kVideoCells; ++i) {
    a.colour[2 * i] = a.mono[2 * i] = ' ';
    a.colour[2 * i + 1] = a.mono[2 * i + 1] = 0x07;
  }
  // modeSelections is left alone, so the count does not run backwards across a reset.
  a.mode = 3;
  for (int i = 0; i < 16; ++i) a.palette[i] = static_cast<std::uint8_t>(i);
  a.cursorRow = a.cursorCol = 0;
}

Adapter& VideoState() {
  static Adapter adapter = [] {
    Adapter a;
    PowerOn(a);
    return a;
  }();
  return adapter;
}

}  // namespace

std::uint8_t* VideoSegment(std::uint16_t segment) {
  // Any segment other than B000h gives the colour buffer.
  return segment == kMonoSegment ? VideoState().mono.data() : VideoState().colour.data();
}

std::uint16_t ActiveSegment() { return VideoState().mode == 7 ? kMonoSegment : kColourSegment; }
std::uint8_t* ActiveVideo() { return VideoSegment(ActiveSegment()); }

int VideoMode() { return VideoState().mode; }
void SetVideoMode(int mode) {
  VideoState().mode = mode;
  ++VideoState().modeSelections;
}
unsigned ModeSelections() { return VideoState().modeSelections; }

// Only the low four bits pick the register: 17 sets register 1, and no index can leave the array.
void BiosSetPalette(std::uint8_t reg, std::uint8_t value) { VideoState().palette[reg & 15] = value; }
std::uint8_t PaletteRegister(std::uint8_t reg) { return VideoState().palette[reg & 15]; }

void BiosSetCursor(int row, int col) {
  VideoState().cursorRow = row;
  VideoState().cursorCol = col;
}
void BiosCursor(int& row, int& col) {
  row = VideoState().cursorRow;
  col = VideoState().cursorCol;
}

void ResetVideo() { PowerOn(VideoState()); }

}  // namespace plat
