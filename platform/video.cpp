#include "platform/video.h"

#include <array>
#include <cstring>

namespace plat {
namespace {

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
  a.mode = 3;
  for (int i = 0; i < 16; ++i) a.palette[i] = static_cast<std::uint8_t>(i);
  a.cursorRow = a.cursorCol = 0;
}

Adapter& A() {
  static Adapter adapter = [] {
    Adapter a;
    PowerOn(a);
    return a;
  }();
  return adapter;
}

}  // namespace

std::uint8_t* VideoSegment(std::uint16_t segment) {
  return segment == kMonoSegment ? A().mono.data() : A().colour.data();
}

std::uint16_t ActiveSegment() { return A().mode == 7 ? kMonoSegment : kColourSegment; }
std::uint8_t* ActiveVideo() { return VideoSegment(ActiveSegment()); }

int VideoMode() { return A().mode; }
void SetVideoMode(int mode) {
  A().mode = mode;
  ++A().modeSelections;
}
unsigned ModeSelections() { return A().modeSelections; }

void BiosSetPalette(std::uint8_t reg, std::uint8_t value) { A().palette[reg & 15] = value; }
std::uint8_t PaletteRegister(std::uint8_t reg) { return A().palette[reg & 15]; }

void BiosSetCursor(int row, int col) {
  A().cursorRow = row;
  A().cursorCol = col;
}
void BiosCursor(int& row, int& col) {
  row = A().cursorRow;
  col = A().cursorCol;
}

void ResetVideo() { PowerOn(A()); }

}  // namespace plat
