// SPDX-License-Identifier: GPL-3.0-or-later
// Amateur callsigns for copying practice, drawn by the ITU pattern: a
// prefix (one or two letters, or a digit and a letter), a call-area digit,
// a suffix of one to three letters, and now and then a portable or mobile
// ending.  The prefixes come with shares of our own, roughly the mix heard
// in a European evening on the HF bands; no real operator's call is
// listed, the calls are made up as they come.
#pragma once
#include <span>
#include <string>
#include <string_view>

struct PrefixShare {
  const char* prefix;  // the letters (or digit and letter) before the call-area digit
  int perMille;        // its share of the calls drawn, in thousandths
};

// The prefix table the draw follows; the shares add up to 1000.
std::span<const PrefixShare> CallsignPrefixes();

// How the rest of a call is drawn, in thousandths.
inline constexpr int kSuffixOneLetter = 100;   // suffix lengths 1, 2, 3: 10 %, 40 %, 50 %
inline constexpr int kSuffixTwoLetters = 400;
inline constexpr int kEndingPortable = 40;     // "/P"
inline constexpr int kEndingMobile = 20;       // "/M"
inline constexpr int kEndingMaritime = 10;     // "/MM"
inline constexpr int kEndingQrp = 10;          // "/QRP"

// One callsign in capitals, from the program's one generator.
std::string DrawCallsign();

// The prefix of a call as the table names it ("" when it has none of
// them), for telling which row a call came from.
std::string_view PrefixOf(std::string_view call);

// True when the text has the shape of a callsign as DrawCallsign makes it.
bool IsCallsignShape(std::string_view call);

// A call whose every character is in `set` (bytes as the character sets
// hold them, letters in either case): drawn as DrawCallsign draws when the
// set holds every letter, digit and '/', else made of the prefixes the set
// can spell (by their shares) and its own digits and letters.  "" when the
// set can make none (no digit, or no prefix of the table).
std::string DrawCallsignWithin(std::string_view set);
