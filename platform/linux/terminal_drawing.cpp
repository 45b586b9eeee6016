// SPDX-License-Identifier: GPL-3.0-or-later
// The real terminal's drawing: the text screen drawn with ECMA-48 sequences
// from a shadow of what the terminal shows, so only changed cells are sent,
// in the colours the terminal can show.

#include "platform/linux/terminal_drawing.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/video.h"

namespace plat::terminal {

namespace {

constexpr int kOut = STDOUT_FILENO;

// What the terminal shows in one cell: the glyph's byte and the drawing
// attribute after the palette has been applied.
struct Shown {
  std::uint8_t ch = 0;
  std::uint8_t attr = 0;
  bool operator==(const Shown&) const = default;
};

struct TerminalScreen {
  bool open = false;  // between OpenScreen and CloseScreen
  bool drawing = false;  // modes sent, screen taken over
  bool modesTaken = false;  // the terminal's own modes saved, not yet restored
  DrawingOptions options;
  int cols = 80, rows = 25;
  bool tooSmall = false;
  bool shadowValid = false;
  std::array<Shown, kScreenCells> shadow{};
  int shownCursorRow = -1, shownCursorCol = -1;
  bool cursorVisible = false;
  std::int64_t lastDrawMs = 0;
  unsigned modeSelections = 0;  // of the adapter, when last drawn
};

// The screen as the terminal shows it.
TerminalScreen& Screen() {
  static TerminalScreen s;
  return s;
}

void MeasureScreen() {
  winsize ws{};
  TerminalScreen& t = Screen();
  if (::ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    t.cols = ws.ws_col;
    t.rows = ws.ws_row;
  } else {
    t.cols = 80;
    t.rows = 25;
  }
  t.tooSmall = t.cols < kScreenCols || t.rows < kScreenRows;
}

// PC colour number to the ANSI colour of the same hue.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colour a palette register makes of colour c.
int ThroughPalette(int c) {
  std::uint8_t v = PaletteRegister(static_cast<std::uint8_t>(c));
  if (v == 0) return 0;
  if (v >= 16) return 15;  // the bright white of the full colour range
  return v;
}

int GreyOf(int c) {
  static constexpr int kGrey[16] = {0, 8, 8, 8, 8, 8, 8, 7, 8, 7, 7, 7, 7, 7, 7, 15};
  return kGrey[c & 15];
}

// The 16 colours as the PC's colour adapter shows them (brown is 6, not a
// dark yellow), as 0xRRGGBB.
constexpr std::uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of the 256-colour palette (xterm's, which every terminal with
// that palette shares: a 6 x 6 x 6 cube from 16, 24 greys from 232) nearest
// to rgb.  The first 16 are left out: they are the terminal's own palette,
// whatever its user made of it.
int Nearest256(std::uint32_t rgb) {
  auto channel = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
  int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
      b = static_cast<int>(rgb & 0xFF);
  int best = 16;
  long bestDistance = -1;
  for (int n = 16; n < 256; ++n) {
    int cr, cg, cb;
    if (n < 232) {
      cr = channel((n - 16) / 36);
      cg = channel((n - 16) / 6 % 6);
      cb = channel((n - 16) % 6);
    } else {
      cr = cg = cb = 8 + 10 * (n - 232);
    }
    long d = static_cast<long>(cr - r) * (cr - r) + static_cast<long>(cg - g) * (cg - g) +
             static_cast<long>(cb - b) * (cb - b);
    if (bestDistance < 0 || d < bestDistance) {
      best = n;
      bestDistance = d;
    }
  }
  return best;
}

// Appends the SGR parameters for PC colour c (0..15) as foreground (base
// 38) or background (base 48) in the terminal's colour depth.
void AppendExactColour(std::string& out, ColourDepth depth, int base, int c) {
  static const std::array<int, 16> kNearest = [] {
    std::array<int, 16> n{};
    for (int i = 0; i < 16; ++i) n[i] = Nearest256(kPcRgb[i]);
    return n;
  }();
  std::uint32_t rgb = kPcRgb[c & 15];
  out += ';' + std::to_string(base);
  if (depth == ColourDepth::kDirect) {
    out += ";2;" + std::to_string(rgb >> 16 & 0xFF) + ';' + std::to_string(rgb >> 8 & 0xFF) + ';' +
           std::to_string(rgb & 0xFF);
  } else {
    out += ";5;" + std::to_string(kNearest[c & 15]);
  }
}

// Appends the SGR sequence that draws attribute attr (after the palette) in
// the current mode.
void AppendAttr(std::string& out, std::uint8_t attr) {
  const DrawingOptions& o = Screen().options;
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  out += "\x1b[0";
  if (VideoMode() == 7 || o.colours < 8) {
    // Monochrome: intensity, underline and reverse are all there is.
    if (bg == 7 && (fg & 7) == 0) {
      out += ";7";
    } else if (fg == 0 && bg == 0) {
      out += ";8";  // invisible
    } else {
      if (fg & 8) out += ";1";
      if ((fg & 7) == 1) out += ";4";
    }
    out += 'm';
    return;
  }
  if (VideoMode() == 2) {
    fg = GreyOf(fg);
    bg = GreyOf(bg) & 7;
  }
  if (o.depth != ColourDepth::kIndexed) {
    AppendExactColour(out, o.depth, 38, fg);
    AppendExactColour(out, o.depth, 48, bg);
    out += 'm';
    return;
  }
  bool bright = fg >= 8;
  if (bright && o.colours < 16) {
    out += ";1;3";
    out += static_cast<char>('0' + kAnsiOfPc[fg & 7]);
  } else {
    out += bright ? ";9" : ";3";
    out += static_cast<char>('0' + kAnsiOfPc[fg & 7]);
  }
  out += ";4";
  out += static_cast<char>('0' + kAnsiOfPc[bg]);
  out += 'm';
}

void AppendMove(std::string& out, int row, int col) {  // from 0
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

void BeginDrawing() {
  TerminalScreen& t = Screen();
  if (t.drawing) return;
  t.drawing = true;
  // No autowrap, cursor hidden while drawing, Meta keys as Escape prefixes
  // (the terminal's own setting saved first, unless it is still saved from
  // before a stop the program did not see coming).
  std::string out = "\x1b[?7l\x1b[?25l";
  if (!t.modesTaken) out += "\x1b[?1036s";
  out += "\x1b[?1036h";
  t.modesTaken = true;
  if (t.options.mouse) out += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
  out += "\x1b[0m\x1b[H\x1b[2J";
  WriteToTerminal(out.data(), out.size());
  t.shadowValid = false;
  t.cursorVisible = false;
  t.shownCursorRow = -1;
  ArmCrashRestore();
}

}  // namespace

void WriteToTerminal(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(kOut, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the terminal is gone; nothing more can be shown
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void OpenScreen(const DrawingOptions& options) {
  TerminalScreen& t = Screen();
  t.options = options;
  t.open = true;
  MeasureScreen();
}

void DrawScreen(bool force) {
  TerminalScreen& t = Screen();
  if (!t.open) return;
  std::int64_t now = MonotonicMs();
  if (!force && now - t.lastDrawMs < 20) return;
  t.lastDrawMs = now;
  BeginDrawing();
  std::string out;
  if (t.tooSmall) {
    if (t.shadowValid || t.shownCursorRow != -2) {
      out = "\x1b[0m\x1b[H\x1b[2J";
      out += "Please enlarge the terminal to 80 x 25 (it is " + std::to_string(t.cols) + " x " +
             std::to_string(t.rows) + ").";
      WriteToTerminal(out.data(), out.size());
      t.shadowValid = false;
      t.shownCursorRow = -2;
    }
    return;
  }
  if (t.modeSelections != ModeSelections()) {
    // A mode set repaints everything, whatever else has written on the
    // terminal meanwhile.
    t.modeSelections = ModeSelections();
    out += "\x1b[0m\x1b[2J";
    t.shadowValid = false;
  }
  const std::uint8_t* v = ActiveVideo();
  int lastAttr = -1;
  int atRow = -1, atCol = -1;  // where the terminal's cursor is after our output
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      int i = row * kScreenCols + col;
      std::uint8_t ch = v[2 * i];
      std::uint8_t attr = v[2 * i + 1];
      // The palette decides what the terminal shows: fold it in.
      int fg = ThroughPalette(attr & 15);
      int bg = ThroughPalette((attr >> 4) & 7) & 7;
      auto drawn = static_cast<std::uint8_t>((attr & 0x80) | (bg << 4) | fg);
      Shown s{ch, drawn};
      if (t.shadowValid && t.shadow[i] == s) continue;
      t.shadow[i] = s;
      if (atRow != row || atCol != col) AppendMove(out, row, col);
      if (drawn != lastAttr) {
        AppendAttr(out, drawn);
        lastAttr = drawn;
      }
      char32_t glyph = Cp437Glyph(ch);
      if (glyph < 0x20) glyph = ' ';
      AppendUtf8(out, glyph);
      atRow = row;
      atCol = col + 1;
    }
  }
  t.shadowValid = true;
  int crow, ccol;
  BiosCursor(crow, ccol);
  bool visible = crow >= 0 && crow < kScreenRows && ccol >= 0 && ccol < kScreenCols;
  if (visible && (crow != t.shownCursorRow || ccol != t.shownCursorCol || !out.empty())) {
    AppendMove(out, crow, ccol);
  }
  if (visible != t.cursorVisible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    t.cursorVisible = visible;
  }
  t.shownCursorRow = crow;
  t.shownCursorCol = ccol;
  if (!out.empty()) WriteToTerminal(out.data(), out.size());
}

void GiveBackScreen(bool belowScreen) {
  TerminalScreen& t = Screen();
  if (!t.drawing) return;
  DrawScreen(true);
  int last = belowScreen ? kScreenRows - 1 : -1;
  const std::uint8_t* v = ActiveVideo();
  if (!t.tooSmall && !belowScreen) {
    for (int row = kScreenRows - 1; row >= 0 && last < 0; --row)
      for (int col = 0; col < kScreenCols; ++col)
        if (v[2 * (row * kScreenCols + col)] != ' ' && v[2 * (row * kScreenCols + col)] != 0) {
          last = row;
          break;
        }
  }
  std::string out = kRestoreModes;
  if (last + 1 < kScreenRows) {
    AppendMove(out, last + 1, 0);
  } else {
    AppendMove(out, kScreenRows - 1, 0);
    out += "\r\n";
  }
  WriteToTerminal(out.data(), out.size());
  t.drawing = false;
  t.modesTaken = false;
}

void CloseScreen() {
  GiveBackScreen(/*belowScreen=*/false);
  Screen().open = false;
}

void ScreenResized() {
  TerminalScreen& t = Screen();
  MeasureScreen();
  t.shadowValid = false;
  t.shownCursorRow = -1;
  if (t.drawing) WriteToTerminal("\x1b[0m\x1b[2J", 8);
}

void ForgetShownScreen() {
  MeasureScreen();
  Screen().drawing = false;
  Screen().shadowValid = false;
}

}  // namespace plat::terminal
