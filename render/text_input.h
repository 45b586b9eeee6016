// Text to send, from the bytes of a file: decoded (UTF-8, or code page 437
// on request), every character that the Morse table has kept as its byte of
// code page 437, every run of blanks and line ends made one word gap, and
// the characters the table lacks counted.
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
  std::map<char32_t, std::size_t> skipped;  // characters without a code, by code point
  std::size_t skippedCount = 0;
};

PreparedText PrepareText(std::string_view input, TextEncoding encoding);

// The byte of code page 437 that sounds code point cp, or -1: the character
// itself where the table has it, else its lower-case form (an upper-case
// accented letter), else the plain form of typographic punctuation.
int MorseByteFor(char32_t cp);

// Whether byte b sounds (the table has it after letters are folded).
bool HasMorseCode(std::uint8_t b);
