#include "render/text_input.h"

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

PreparedText PrepareText(std::string_view in, TextEncoding encoding) {
  PreparedText out;
  bool gap = false;  // a blank is pending between two words
  auto take = [&](char32_t cp) {
    if (IsBlank(cp)) {
      gap = !out.send.empty();
      return;
    }
    const int b = MorseByteFor(cp);
    if (b < 0) {
      ++out.skipped[cp];
      ++out.skippedCount;
      return;
    }
    if (gap) out.send.push_back(' ');
    gap = false;
    out.send.push_back(static_cast<char>(b));
  };
  std::size_t i = 0;
  // A byte-order mark says UTF-8 and sends nothing.
  if (encoding == TextEncoding::Utf8 && in.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < in.size()) {
    const auto b = static_cast<std::uint8_t>(in[i]);
    if (b < 0x20 || b == 0x7F) {
      // DOS's end-of-file mark may close a text file.
      if (b == 0x1A && i + 1 == in.size()) break;
      if (!TextControl(b)) {
        out.error = PreparedText::kBinary;
        out.errorOffset = i;
        out.errorByte = b;
        out.send.clear();
        return out;
      }
      take(b);
      ++i;
      continue;
    }
    if (encoding == TextEncoding::Cp437) {
      take(b < 0x80 ? static_cast<char32_t>(b) : plat::Cp437Glyph(b));
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t len = DecodeUtf8(in, i, cp);
    if (len == 0) {
      out.error = PreparedText::kNotUtf8;
      out.errorOffset = i;
      out.errorByte = b;
      out.send.clear();
      return out;
    }
    if (cp != 0xFEFF) take(cp);
    i += len;
  }
  return out;
}
