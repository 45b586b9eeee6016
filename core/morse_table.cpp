// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/morse_table.h"

#include <array>

namespace {

// Maps a byte to its string of dots and dashes. The pairs are listed once in kEntries and spread
// at compile time over a table of 256 pointers, so a lookup is a single index with no search. To
// add a character, add a pair; the table and the count follow.
struct Entry {
  std::uint8_t byte;
  const char* elements;
};

// Several bytes share one code: "!" sounds as the comma, the vertical bar
// as "(", 94h as "c", A2h as "p", 92h and A7h as "z".
constexpr Entry kEntries[] = {
    {0x21, "--..--"},
    {0x22, ".-..-."},
    {0x23, "----"},
    {0x24, "----.-"},
    {0x25, ".-.-."},
    {0x26, "-.-..-.."},
    {0x27, ".----."},
    {0x28, "-.--."},
    {0x29, "-.--.-"},
    {0x2C, "--..--"},
    {0x2D, "-....-"},
    {0x2E, ".-.-.-"},
    {0x2F, "-..-."},
    {0x30, "-----"},
    {0x31, ".----"},
    {0x32, "..---"},
    {0x33, "...--"},
    {0x34, "....-"},
    {0x35, "....."},
    {0x36, "-...."},
    {0x37, "--..."},
    {0x38, "---.."},
    {0x39, "----."},
    {0x3A, "---..."},
    {0x3B, "-.-.-."},
    {0x3D, "-...-"},
    {0x3F, "..--.."},
    {0x40, "...-.-"},
    {0x61, ".-"},
    {0x62, "-..."},
    {0x63, "-.-."},
    {0x64, "-.."},
    {0x65, "."},
    {0x66, "..-."},
    {0x67, "--."},
    {0x68, "...."},
    {0x69, ".."},
    {0x6A, ".---"},
    {0x6B, "-.-"},
    {0x6C, ".-.."},
    {0x6D, "--"},
    {0x6E, "-."},
    {0x6F, "---"},
    {0x70, ".--."},
    {0x71, "--.-"},
    {0x72, ".-."},
    {0x73, "..."},
    {0x74, "-"},
    {0x75, "..-"},
    {0x76, "...-"},
    {0x77, ".--"},
    {0x78, "-..-"},
    {0x79, "-.--"},
    {0x7A, "--.."},
    {0x7C, "-.--."},
    {0x81, "..--"},
    {0x83, ".--.-"},
    {0x84, ".-.-"},
    {0x85, ".--.-"},
    {0x86, ".-..-"},
    {0x88, "..-.."},
    {0x8A, "..-.."},
    {0x8D, "---."},
    {0x91, "--..-"},
    {0x92, "--.."},
    {0x94, "-.-."},
    {0xA2, ".--."},
    {0xA4, "--.--"},
    {0xA6, "--..-"},
    {0xA7, "--.."},
    {0xE0, ".-.-"},
    {0xE6, "---."},
    {0xEC, "..--"},
};

// The empty braces set all 256 pointers to null, and bytes without a pair keep that. If a byte
// were listed twice, the later pair would win.
constexpr std::array<const char*, 256> BuildTable() {
  std::array<const char*, 256> t{};
  for (const Entry& e : kEntries) t[e.byte] = e.elements;
  return t;
}

constexpr std::array<const char*, 256> kTable = BuildTable();

}  // namespace

// Any byte value is a valid index. Callers must fold case and check for null: 0x61 gives ".-", but
// 0x41 gives nullptr.
const char* MorseTable(std::uint8_t b) { return kTable[b]; }

// Counts pairs, not distinct codes: 0x21 and 0x2C share "--..--" and count as two.
int MorseTableEntries() { return static_cast<int>(std::size(kEntries)); }
