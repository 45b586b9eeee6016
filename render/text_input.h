// SPDX-License-Identifier: GPL-3.0-or-later
// Text to send, from the bytes of a file: decoded (UTF-8, or code page 437
// on request), every character that the Morse table has kept as its byte of
// code page 437, every run of blanks and line ends made one word gap, and
// the characters the table lacks counted.  A text may be read whole or in
// pieces of any size, with the same result.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

enum class TextEncoding { Utf8, Cp437 };

struct PreparedText {
  enum Error { kNone, kBinary, kNotUtf8 } error = kNone;
  std::size_t errorOffset = 0;   // byte offset of the fault in the input
  std::uint8_t errorByte = 0;    // the byte there
  std::string send;              // bytes of code page 437, single spaces between words
  // Characters without a code and how often each came, by code point: the
  // kSkippedKinds lowest of them, enough for the line that names them, so
  // that a text of every character there is holds no more than these.
  std::map<char32_t, std::size_t> skipped;
  std::size_t skippedCount = 0;  // all of them
};

inline constexpr std::size_t kSkippedKinds = 21;

PreparedText PrepareText(std::string_view input, TextEncoding encoding);

// A text read in pieces.  TakeText appends to `send` the bytes that a piece
// completes (a word gap only once the next word has begun) and EndText what
// the end completes; the pieces together give what PrepareText gives for
// the whole, error and offsets included.  Between two pieces no more than
// the few bytes of a character cut in two are kept.  After an error
// (result.error) the rest is not looked at.
struct TextReading {
  TextEncoding encoding = TextEncoding::Utf8;
  PreparedText result;     // the error, the characters skipped; send stays empty
  std::size_t offset = 0;  // where in the input `held` starts
  std::string held;        // the end of a piece that the next one completes
  bool begun = false;      // past the place of a byte-order mark
  bool gap = false;        // a blank is pending between two words
  bool sentAny = false;
};

void TakeText(TextReading& r, std::string_view piece, std::string& send);
void EndText(TextReading& r, std::string& send);

// The byte of code page 437 that sounds code point cp, or -1: the character
// itself where the table has it, else its lower-case form (an upper-case
// accented letter), else the plain form of typographic punctuation.
int MorseByteFor(char32_t cp);

// Whether byte b sounds (the table has it after letters are folded).
bool HasMorseCode(std::uint8_t b);
