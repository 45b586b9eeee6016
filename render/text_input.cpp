// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/text_input.h"

#include <iterator>
#include <utility>

#include "core/morse_table.h"
#include "platform/cp437.h"

namespace {

bool IsBlank(char32_t cp) {
  return cp == U' ' || cp == U'\t' || cp == U'\n' || cp == U'\r' || cp == U'\f' || cp == U'\v' ||
         cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Typographic forms that books use for characters the table has.
char32_t Plain(char32_t cp) {
  switch (cp) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4: case 0x0060:
      return U'\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x00AB: case 0x00BB:
      return U'"';
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
      return U'-';
    case 0x2044: case 0x2215:
      return U'/';
    default:
      return cp;
  }
}

// The control bytes a text file may hold: blanks and line ends (others
// mark a file that is not text).
bool TextControl(std::uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v'; }

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool HasMorseCode(std::uint8_t b) {
  if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + 0x20);
  return MorseTable(b) != nullptr;
}

int MorseByteFor(char32_t cp) {
  cp = Plain(cp);
  int b = plat::Cp437FromUnicode(cp);
  if (b >= 0 && HasMorseCode(static_cast<std::uint8_t>(b))) return b;
  // Upper-case letters of Latin-1 whose lower-case form has a code.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
    b = plat::Cp437FromUnicode(cp + 0x20);
    if (b >= 0 && HasMorseCode(static_cast<std::uint8_t>(b))) return b;
  }
  return -1;
}

namespace {

// The length a UTF-8 sequence starting with b0 claims, 0 for a byte that
// starts none.
std::size_t Utf8Length(std::uint8_t b0) {
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) return 2;
  if ((b0 & 0xF0) == 0xE0) return 3;
  if ((b0 & 0xF8) == 0xF0) return 4;
  return 0;
}

void Refuse(TextReading& r, PreparedText::Error error, std::size_t at, std::uint8_t byte) {
  r.result.error = error;
  r.result.errorOffset = at;
  r.result.errorByte = byte;
}

void Take(TextReading& r, char32_t cp, std::string& send) {
  if (IsBlank(cp)) {
    r.gap = r.sentAny;
    return;
  }
  const int b = MorseByteFor(cp);
  if (b < 0) {
    auto& kinds = r.result.skipped;
    ++kinds[cp];
    // Only the lowest are kept: one dropped here never comes back among
    // them, as every one below it stays.
    if (kinds.size() > kSkippedKinds) kinds.erase(std::prev(kinds.end()));
    ++r.result.skippedCount;
    return;
  }
  if (r.gap) send.push_back(' ');
  r.gap = false;
  r.sentAny = true;
  send.push_back(static_cast<char>(b));
}

// Decodes `in`, which starts at r.offset; `last`: nothing follows it.
// Returns how many bytes were used: the rest (a character cut short, a
// possible byte-order mark or end-of-file mark) waits for what follows.
std::size_t Scan(TextReading& r, std::string_view in, bool last, std::string& send) {
  std::size_t i = 0;
  if (!r.begun) {
    if (r.encoding == TextEncoding::Utf8) {
      constexpr std::string_view kMark = "\xEF\xBB\xBF";
      // A byte-order mark says UTF-8 and sends nothing.
      if (!last && in.size() < kMark.size() && kMark.substr(0, in.size()) == in) return 0;
      if (in.substr(0, kMark.size()) == kMark) i = kMark.size();
    }
    r.begun = true;
  }
  while (i < in.size()) {
    const auto b = static_cast<std::uint8_t>(in[i]);
    if (b < 0x20 || b == 0x7F) {
      // DOS's end-of-file mark may close a text file.
      if (b == 0x1A && i + 1 == in.size()) return last ? in.size() : i;
      if (!TextControl(b)) {
        Refuse(r, PreparedText::kBinary, r.offset + i, b);
        return i;
      }
      Take(r, b, send);
      ++i;
      continue;
    }
    if (r.encoding == TextEncoding::Cp437) {
      Take(r, b < 0x80 ? static_cast<char32_t>(b) : plat::Cp437Glyph(b), send);
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(in, i, cp);
    if (len == 0) {
      const std::size_t claimed = Utf8Length(b);
      if (!last && claimed > 0 && i + claimed > in.size()) return i;
      Refuse(r, PreparedText::kNotUtf8, r.offset + i, b);
      return i;
    }
    if (cp != 0xFEFF) Take(r, cp, send);
    i += len;
  }
  return i;
}

void Feed(TextReading& r, std::string_view piece, bool last, std::string& send) {
  if (r.result.error != PreparedText::kNone) return;
  std::size_t used;
  if (r.held.empty()) {
    used = Scan(r, piece, last, send);
    r.offset += used;
    r.held.assign(piece.substr(used));
  } else {
    // What was held, completed from the new piece: a few bytes.
    std::string joined = r.held;
    joined.append(piece);
    used = Scan(r, joined, last, send);
    r.offset += used;
    r.held = joined.substr(used);
  }
  if (r.result.error != PreparedText::kNone) r.held.clear();  // nothing more is read
}

}  // namespace

void TakeText(TextReading& r, std::string_view piece, std::string& send) { Feed(r, piece, false, send); }

void EndText(TextReading& r, std::string& send) {
  Feed(r, {}, true, send);
  r.held.clear();
}

PreparedText PrepareText(std::string_view in, TextEncoding encoding) {
  TextReading r;
  r.encoding = encoding;
  std::string send;
  TakeText(r, in, send);
  EndText(r, send);
  PreparedText out = std::move(r.result);
  if (out.error == PreparedText::kNone) out.send = std::move(send);
  return out;
}
