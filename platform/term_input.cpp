// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal input decoder: xterm, tmux, screen and linux-console key
// sequences, SGR and legacy mouse reports, UTF-8 text.
//
// The decoder works in units: one byte, one UTF-8 character, one escape
// sequence or one mouse report.  Each unit gives at most one event.  A unit
// is decided only when no further byte could change its meaning; until then
// it stays in pending_ and waits for more bytes or for Expire().  Because of
// that rule the events do not depend on how the bytes were split between
// Feed() calls, only on where Expire() was called.
//
// Choices made here:
// - A wheel report (button code 64 and up) gives no event at all.
// - Modifier combinations map to one DOS code: Alt wins over Ctrl, Ctrl over
//   Shift; xterm's Meta bit counts as Alt.  A modifier without a DOS code for
//   that key (Shift-Up, Shift-Home) gives the unmodified key.
// - Bracketed-paste markers are swallowed like any unknown sequence; the
//   text between them is decoded as typed keys.
// - A control sequence longer than kMaxSequence bytes is swallowed whole
//   without meaning, however it is split.
#include "platform/term_input.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace plat {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Longest control sequence that is given a meaning, and the most bytes held
// between Feed() calls.
constexpr std::size_t kMaxSequence = 64;
// Highest row or column a mouse report may name.
constexpr int kMaxCell = 999;
// Numeric parameters saturate here.
constexpr int kMaxParam = 99999;

// Scan code of each printable ASCII character (20h..7Eh) on the US layout.
constexpr std::array<std::uint8_t, 95> kAsciiScan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0123456789:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // pqrstuvwxyz{|}~
};

std::uint8_t AsciiScan(std::uint8_t c) { return kAsciiScan[c - 0x20]; }

bool IsLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Keys that come as escape sequences, with their four DOS codes.
enum ExtKey : std::uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kInsert, kDelete,
  kBackTab,
  kExtCount,
};

struct ExtCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ExtCodes, kExtCount> kExtCodes = {{
    {59, 84, 94, 104},   {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},   {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112},  {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 151},  // Home
    {72, 72, 141, 152},  // Up
    {73, 73, 132, 153},  // PgUp
    {75, 75, 115, 155},  // Left
    {77, 77, 116, 157},  // Right
    {79, 79, 117, 159},  // End
    {80, 80, 145, 160},  // Down
    {81, 81, 118, 161},  // PgDn
    {82, 82, 146, 162},  // Insert
    {83, 83, 147, 163},  // Delete
    {15, 15, 148, 165},  // Shift-Tab (Ctrl-Tab, Alt-Tab)
}};

// Modifier bits, as xterm counts them (its parameter is 1 + these bits).
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
constexpr unsigned kMeta = 8;

std::uint8_t ExtScan(ExtKey k, unsigned mods) {
  const ExtCodes& c = kExtCodes[k];
  if (mods & (kAlt | kMeta)) return c.alt;
  if (mods & kCtrl) return c.ctrl;
  if (mods & kShift) return c.shift;
  return c.plain;
}

// Code of Alt with a printable key, or 0 when DOS has none.
std::uint8_t AltScan(std::uint8_t c) {
  if (IsLetter(c)) return AsciiScan(c);
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(120 + (c - '1'));
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

InputEvent KeyEvent(std::uint8_t ch, std::uint8_t scan) {
  InputEvent e;
  e.kind = InputEvent::Key;
  e.ch = ch;
  e.scan = scan;
  return e;
}

struct MouseReport {
  int code = 0;  // button code with the motion, wheel and modifier bits
  int x = 0;     // 1-based cell
  int y = 0;
  bool release = false;  // SGR "m"
  bool legacy = false;
};

// One decoded unit.
struct Unit {
  enum Kind : std::uint8_t {
    kMore,    // may go on: hold the bytes
    kEvent,   // ev is ready
    kExt,     // extended key ext with mods
    kMouse,   // mouse report
    kSkip,    // swallowed or dropped, no event
    kNotSeq,  // (escape parsers only) not a sequence after all
  };
  Kind kind = kSkip;
  std::size_t len = 0;
  InputEvent ev;
  ExtKey ext = kF1;
  unsigned mods = 0;
  MouseReport mouse;
};

Unit Make(Unit::Kind kind, std::size_t len) {
  Unit u;
  u.kind = kind;
  u.len = len;
  return u;
}

Unit Event(const InputEvent& e, std::size_t len) {
  Unit u = Make(Unit::kEvent, len);
  u.ev = e;
  return u;
}

Unit Ext(ExtKey k, unsigned mods, std::size_t len) {
  Unit u = Make(Unit::kExt, len);
  u.ext = k;
  u.mods = mods;
  return u;
}

// The parameter and final bytes of a control sequence.
struct Control {
  std::uint8_t marker = 0;  // private marker < = > ? in first place
  std::array<int, 4> param{};  // -1 for an empty parameter
  int count = 0;
  bool odd = false;  // sub-parameters, intermediates, misplaced markers, too many or too long
  std::uint8_t final = 0;
};

enum class Read : std::uint8_t { kMore, kDone, kBad };

// Reads a control sequence body that starts at p[i]; on kDone end is one past
// the final byte, on kBad it is the offending byte.  With digitsOnly (SS3)
// only digits and ';' may come before the final byte.
Read ReadControl(const std::uint8_t* p, std::size_t n, std::size_t i, bool digitsOnly, Control& c,
                 std::size_t& end) {
  const std::size_t start = i;
  int cur = -1;
  bool semicolon = false;
  auto push = [&] {
    if (c.count < static_cast<int>(c.param.size())) {
      c.param[static_cast<std::size_t>(c.count)] = cur;
      ++c.count;
    } else {
      c.odd = true;
    }
    cur = -1;
  };
  bool intermediate = false;
  for (; i < n; ++i) {
    const std::uint8_t b = p[i];
    if (b >= 0x40 && b <= 0x7E) {
      if (cur >= 0 || semicolon) push();
      c.final = b;
      end = i + 1;
      if (end > kMaxSequence) c.odd = true;
      return Read::kDone;
    }
    if (b >= '0' && b <= '9') {
      if (intermediate) c.odd = true;
      cur = std::min(kMaxParam, (cur < 0 ? 0 : cur) * 10 + (b - '0'));
    } else if (b == ';') {
      if (intermediate) c.odd = true;
      semicolon = true;
      push();
    } else if (digitsOnly) {
      end = i;
      return Read::kBad;
    } else if (b >= '<' && b <= '?') {
      if (i == start) {
        c.marker = b;
      } else {
        c.odd = true;
      }
    } else if (b == ':') {
      c.odd = true;
    } else if (b >= 0x20 && b <= 0x2F) {
      intermediate = true;
      c.odd = true;
    } else {
      end = i;
      return Read::kBad;
    }
  }
  return Read::kMore;
}

// Modifier bits from an xterm modifier parameter (1 = none), or -1.
int ModsFrom(int param) {
  if (param < 0) return 0;
  if (param < 1 || param > 16) return -1;
  return param - 1;
}

// The modifiers of a letter-final sequence: none, "m", "1;m" (or ";m").
int LetterMods(const Control& c) {
  if (c.count == 0) return 0;
  if (c.count == 1) return ModsFrom(c.param[0]);
  if (c.count == 2 && (c.param[0] == 1 || c.param[0] < 0)) return ModsFrom(c.param[1]);
  return -1;
}

// Keys named by the final letter of ESC [ ... or ESC O ...
bool LetterKey(std::uint8_t f, ExtKey& k) {
  switch (f) {
    case 'A': k = kUp; return true;
    case 'B': k = kDown; return true;
    case 'C': k = kRight; return true;
    case 'D': k = kLeft; return true;
    case 'H': k = kHome; return true;
    case 'F': k = kEnd; return true;
    case 'P': k = kF1; return true;
    case 'Q': k = kF2; return true;
    case 'R': k = kF3; return true;
    case 'S': k = kF4; return true;
    case 'Z': k = kBackTab; return true;
    default: return false;
  }
}

// Keys named by the number of ESC [ n ~; shift is set for rxvt's shifted
// function keys 25..34.
bool TildeKey(int n, ExtKey& k, bool& shift) {
  shift = false;
  switch (n) {
    case 1: case 7: k = kHome; return true;
    case 2: k = kInsert; return true;
    case 3: k = kDelete; return true;
    case 4: case 8: k = kEnd; return true;
    case 5: k = kPgUp; return true;
    case 6: k = kPgDn; return true;
    case 11: case 12: case 13: case 14: case 15:
      k = static_cast<ExtKey>(kF1 + (n - 11));
      return true;
    case 17: case 18: case 19: case 20: case 21:
      k = static_cast<ExtKey>(kF6 + (n - 17));
      return true;
    case 23: k = kF11; return true;
    case 24: k = kF12; return true;
    case 25: case 26: k = static_cast<ExtKey>(kF3 + (n - 25)); shift = true; return true;
    case 28: case 29: k = static_cast<ExtKey>(kF5 + (n - 28)); shift = true; return true;
    case 31: case 32: case 33: case 34:
      k = static_cast<ExtKey>(kF7 + (n - 31));
      shift = true;
      return true;
    default: return false;
  }
}

// Meaning of a complete ESC [ ... sequence of length len.
Unit CsiUnit(const Control& c, std::size_t len) {
  if (c.odd) return Make(Unit::kSkip, len);
  if (c.marker == '<') {
    if ((c.final == 'M' || c.final == 'm') && c.count == 3 && c.param[0] >= 0 &&
        c.param[1] >= 0 && c.param[2] >= 0) {
      Unit u = Make(Unit::kMouse, len);
      u.mouse.code = c.param[0];
      u.mouse.x = c.param[1];
      u.mouse.y = c.param[2];
      u.mouse.release = c.final == 'm';
      return u;
    }
    return Make(Unit::kSkip, len);
  }
  if (c.marker != 0) return Make(Unit::kSkip, len);

  ExtKey k = kF1;
  if (c.final == '~' || c.final == '^') {
    // ESC [ n ~, ESC [ n ; m ~; rxvt marks Ctrl with a final '^'.
    if (c.count < 1 || c.count > 2 || c.param[0] < 0) return Make(Unit::kSkip, len);
    const int mods = c.count == 2 ? ModsFrom(c.param[1]) : 0;
    bool shift = false;
    if (mods < 0 || !TildeKey(c.param[0], k, shift)) return Make(Unit::kSkip, len);
    unsigned m = static_cast<unsigned>(mods);
    if (shift) m |= kShift;
    if (c.final == '^') m |= kCtrl;
    return Ext(k, m, len);
  }
  // rxvt: Shift+arrow as ESC [ a..d.
  if (c.count == 0 && c.final >= 'a' && c.final <= 'd') {
    constexpr std::array<ExtKey, 4> kArrows = {kUp, kDown, kRight, kLeft};
    return Ext(kArrows[c.final - 'a'], kShift, len);
  }
  if (LetterKey(c.final, k)) {
    const int mods = LetterMods(c);
    if (mods < 0) return Make(Unit::kSkip, len);
    // A cursor-position report (ESC [ row ; col R) looks like F3 with a
    // modifier; function keys always carry a real modifier there.
    if (k >= kF1 && k <= kF4 && c.count > 0 && mods == 0) return Make(Unit::kSkip, len);
    return Ext(k, static_cast<unsigned>(mods), len);
  }
  return Make(Unit::kSkip, len);
}

// Meaning of a complete ESC O ... sequence of length len.
Unit Ss3Unit(const Control& c, std::size_t len) {
  if (c.odd) return Make(Unit::kSkip, len);
  ExtKey k = kF1;
  if (LetterKey(c.final, k) && c.final != 'Z') {
    const int mods = LetterMods(c);
    if (mods < 0) return Make(Unit::kSkip, len);
    return Ext(k, static_cast<unsigned>(mods), len);
  }
  if (c.count != 0) return Make(Unit::kSkip, len);
  // rxvt: Ctrl+arrow as ESC O a..d.
  if (c.final >= 'a' && c.final <= 'd') {
    constexpr std::array<ExtKey, 4> kArrows = {kUp, kDown, kRight, kLeft};
    return Ext(kArrows[c.final - 'a'], kCtrl, len);
  }
  // Keypad in application mode.
  if (c.final == 'M') return Event(KeyEvent(13, 28), len);
  if (c.final >= 'p' && c.final <= 'y') {
    constexpr std::array<std::uint8_t, 10> kPadScan = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    const int d = c.final - 'p';
    return Event(KeyEvent(static_cast<std::uint8_t>('0' + d), kPadScan[static_cast<std::size_t>(d)]),
                 len);
  }
  switch (c.final) {
    case 'j': return Event(KeyEvent('*', 55), len);
    case 'k': return Event(KeyEvent('+', 78), len);
    case 'l': return Event(KeyEvent(',', 51), len);
    case 'm': return Event(KeyEvent('-', 74), len);
    case 'n': return Event(KeyEvent('.', 83), len);
    case 'o': return Event(KeyEvent('/', 53), len);
    case 'X': return Event(KeyEvent('=', 13), len);
    default: return Make(Unit::kSkip, len);
  }
}

// A sequence that starts ESC [ or ESC O at p.  kNotSeq when the bytes after
// the introducer cannot continue a sequence.
Unit IntroUnit(const std::uint8_t* p, std::size_t n, bool final) {
  if (n == 2) return final ? Make(Unit::kNotSeq, 0) : Make(Unit::kMore, 0);
  const std::uint8_t b2 = p[2];
  if (p[1] == 'O') {
    if (!((b2 >= '0' && b2 <= '9') || b2 == ';' || (b2 >= 0x40 && b2 <= 0x7E))) {
      return Make(Unit::kNotSeq, 0);
    }
    Control c;
    std::size_t end = 0;
    switch (ReadControl(p, n, 2, true, c, end)) {
      case Read::kDone: return Ss3Unit(c, end);
      case Read::kBad: return Make(Unit::kSkip, end);
      case Read::kMore: break;
    }
    return final ? Make(Unit::kSkip, n) : Make(Unit::kMore, 0);
  }
  if (b2 < 0x20 || b2 > 0x7E) return Make(Unit::kNotSeq, 0);
  if (b2 == 'M') {
    // Legacy mouse report: three bytes, each value + 32.
    if (n < 6) return final ? Make(Unit::kSkip, n) : Make(Unit::kMore, 0);
    Unit u = Make(Unit::kMouse, 6);
    u.mouse.legacy = true;
    u.mouse.code = p[3] - 32;
    u.mouse.x = p[4] - 32;
    u.mouse.y = p[5] - 32;
    return u;
  }
  if (b2 == '[') {
    // Linux console: ESC [ [ A..E are F1..F5.
    if (n == 3) return final ? Make(Unit::kSkip, n) : Make(Unit::kMore, 0);
    const std::uint8_t b3 = p[3];
    if (b3 >= 'A' && b3 <= 'E') return Ext(static_cast<ExtKey>(kF1 + (b3 - 'A')), 0, 4);
    return Make(Unit::kSkip, (b3 >= 0x40 && b3 <= 0x7E) ? 4 : 3);
  }
  Control c;
  std::size_t end = 0;
  switch (ReadControl(p, n, 2, false, c, end)) {
    case Read::kDone: return CsiUnit(c, end);
    case Read::kBad: return Make(Unit::kSkip, end);
    case Read::kMore: break;
  }
  return final ? Make(Unit::kSkip, n) : Make(Unit::kMore, 0);
}

bool IsIntro(std::uint8_t b) { return b == '[' || b == 'O'; }

// A unit that starts with ESC at p.
Unit EscapeUnit(const std::uint8_t* p, std::size_t n, bool final) {
  const Unit escape = Event(KeyEvent(27, 1), 1);
  if (n == 1) return final ? escape : Make(Unit::kMore, 0);
  const std::uint8_t b1 = p[1];
  if (IsIntro(b1)) {
    Unit u = IntroUnit(p, n, final);
    if (u.kind != Unit::kNotSeq) return u;
  } else if (b1 == kEsc) {
    // ESC before a whole sequence is Alt with that key.
    if (n == 2) return final ? escape : Make(Unit::kMore, 0);
    if (!IsIntro(p[2])) return escape;
    Unit u = IntroUnit(p + 1, n - 1, final);
    switch (u.kind) {
      case Unit::kMore: return u;
      case Unit::kNotSeq: return escape;
      case Unit::kExt: u.mods |= kAlt; break;
      default: break;
    }
    u.len += 1;
    return u;
  }
  // Alt with a printable key; otherwise the Escape key, and the byte after
  // it is decoded on its own.
  if (b1 >= 0x20 && b1 < 0x7F) {
    const std::uint8_t scan = AltScan(b1);
    if (scan != 0) return Event(KeyEvent(0, scan), 2);
  }
  return escape;
}

// A unit that starts with a byte of 80h or above at p.
Unit Utf8Unit(const std::uint8_t* p, std::size_t n, bool final) {
  const std::uint8_t b0 = p[0];
  if (b0 < 0xC2 || b0 > 0xF4) return Make(Unit::kSkip, 1);
  const std::size_t need = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;  // overlong
  if (b0 == 0xED) hi = 0x9F;  // surrogates
  if (b0 == 0xF0) lo = 0x90;  // overlong
  if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  char32_t cp = b0 & (need == 2 ? 0x1Fu : need == 3 ? 0x0Fu : 0x07u);
  for (std::size_t k = 1; k < need; ++k) {
    if (k >= n) return final ? Make(Unit::kSkip, k) : Make(Unit::kMore, 0);
    const std::uint8_t b = p[k];
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return Make(Unit::kSkip, k);
    cp = (cp << 6) | (b & 0x3Fu);
  }
  const int byte = Cp437FromUnicode(cp);
  if (byte >= 0) return Event(KeyEvent(static_cast<std::uint8_t>(byte), 0), need);
  InputEvent e;
  e.kind = InputEvent::Refused;
  e.codepoint = cp;
  return Event(e, need);
}

// The unit at p (n >= 1).
Unit NextUnit(const std::uint8_t* p, std::size_t n, bool final) {
  const std::uint8_t b = p[0];
  if (b == kEsc) return EscapeUnit(p, n, final);
  if (b >= 0x80) return Utf8Unit(p, n, final);
  if (b >= 0x20 && b < 0x7F) return Event(KeyEvent(b, AsciiScan(b)), 1);
  switch (b) {
    case 0x03: {
      InputEvent e;
      e.kind = InputEvent::Break;
      return Event(e, 1);
    }
    case 0x0D: case 0x0A: return Event(KeyEvent(13, 28), 1);
    case 0x7F: case 0x08: return Event(KeyEvent(8, 14), 1);
    case 0x09: return Event(KeyEvent(9, 15), 1);
    case 0x00: return Event(KeyEvent(0, 3), 1);  // Ctrl-@ (Ctrl-2)
    case 0x1C: return Event(KeyEvent(0x1C, 43), 1);  // Ctrl-Backslash
    case 0x1D: return Event(KeyEvent(0x1D, 27), 1);  // Ctrl-]
    case 0x1E: return Event(KeyEvent(0x1E, 7), 1);   // Ctrl-^ (Ctrl-6)
    case 0x1F: return Event(KeyEvent(0x1F, 12), 1);  // Ctrl-_ (Ctrl-minus)
    default: break;
  }
  // Ctrl-A..Ctrl-Z: the scan code of the letter.
  return Event(KeyEvent(b, AsciiScan(static_cast<std::uint8_t>(b + 'a' - 1))), 1);
}

std::uint16_t Cell(int v) { return static_cast<std::uint16_t>(std::clamp(v - 1, 0, kMaxCell)); }

// Applies a mouse report to the held buttons; false when it gives no event.
bool ApplyMouse(const MouseReport& m, std::uint8_t& buttons, InputEvent& e) {
  if (m.code < 0 || (m.code & (64 | 128)) != 0) return false;  // wheel, extra buttons
  constexpr std::array<std::uint8_t, 3> kBit = {1, 4, 2};       // left, middle, right
  const int low = m.code & 3;
  if ((m.code & 32) != 0) {
    // Motion: the position changes, the buttons stay as they are.
  } else if (low == 3) {
    if (m.legacy || m.release) buttons = 0;
  } else if (m.release) {
    buttons = static_cast<std::uint8_t>(buttons & ~kBit[static_cast<std::size_t>(low)]);
  } else {
    buttons = static_cast<std::uint8_t>(buttons | kBit[static_cast<std::size_t>(low)]);
  }
  e = InputEvent{};
  e.kind = InputEvent::Mouse;
  e.buttons = buttons;
  e.col = Cell(m.x);
  e.row = Cell(m.y);
  return true;
}

// Decodes p[0..n) as far as it goes; returns the bytes consumed.
std::size_t DecodeUnits(const std::uint8_t* p, std::size_t n, bool final, std::uint8_t& buttons,
                        std::vector<InputEvent>& out) {
  std::size_t i = 0;
  while (i < n) {
    Unit u = NextUnit(p + i, n - i, final);
    if (u.kind == Unit::kMore) break;
    if (u.len == 0) u.len = 1;  // cannot happen; keeps the loop moving
    switch (u.kind) {
      case Unit::kEvent: out.push_back(u.ev); break;
      case Unit::kExt: out.push_back(KeyEvent(0, ExtScan(u.ext, u.mods))); break;
      case Unit::kMouse: {
        InputEvent e;
        if (ApplyMouse(u.mouse, buttons, e)) out.push_back(e);
        break;
      }
      default: break;
    }
    i += std::min(u.len, n - i);
  }
  return i;
}

}  // namespace

void TermDecoder::Feed(const std::uint8_t* data, std::size_t n, std::int64_t nowMs,
                       std::vector<InputEvent>& out) {
  if (n == 0) return;
  const std::size_t held = pending_.size();
  pending_.append(reinterpret_cast<const char*>(data), n);
  const std::size_t used =
      DecodeUnits(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size(), false,
                  buttons_, out);
  pending_.erase(0, used);
  if (pending_.empty()) {
    pendingSince_ = -1;
    return;
  }
  // Held bytes that began in an earlier Feed keep their first time.
  if (used >= held || pendingSince_ < 0) pendingSince_ = nowMs;
  if (pending_.size() > kMaxSequence) {
    // Only a control sequence still reading its parameters grows this long.
    // Keep its introducer and mark it too long to mean anything; the rest of
    // it is swallowed as it arrives.
    const std::size_t intro = pending_.size() > 2 && pending_[1] == '\x1b' ? 3 : 2;
    if (pending_[0] == '\x1b' && IsIntro(static_cast<std::uint8_t>(pending_[intro - 1]))) {
      pending_.resize(intro);
      pending_.append(";;;;;");
    } else {
      pending_.clear();
      pendingSince_ = -1;
    }
  }
}

std::int64_t TermDecoder::Deadline() const {
  return pending_.empty() ? -1 : pendingSince_ + kEscapeTimeoutMs;
}

void TermDecoder::Expire(std::vector<InputEvent>& out) {
  if (!pending_.empty()) {
    DecodeUnits(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size(), true,
                buttons_, out);
  }
  pending_.clear();
  pendingSince_ = -1;
}

}  // namespace plat
