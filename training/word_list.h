// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the word runs: common English words, the abbreviations and
// Q codes of the air.  The list ships as ZELTRAN.WRD (one word a line, #
// for comments) and is built into the program as well; a ZELTRAN.WRD in
// the working folder is read instead.
#pragma once
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kWordListFile = "ZELTRAN.WRD";

// The words of a list file's text, in order, lower case.  Blank lines,
// comments and blanks around a word are passed over; a line holding more
// than one word gives each of them.
std::vector<std::string> ParseWordList(std::string_view text);

// The list built into the program (the shipped ZELTRAN.WRD).
const std::vector<std::string>& ShippedWords();

// The working folder's list when it has one with words in it, else the
// shipped one.
std::vector<std::string> LoadWords();

// True when every character of the word is in the set (letters in either
// case).
bool WordWithin(std::string_view word, std::string_view set);

// The words of the list made only of characters of the set, in order.
std::vector<std::string> WordsWithin(const std::vector<std::string>& words, std::string_view set);

// n words drawn from the list with the program's one generator, never the
// same word twice in a row when the list has two or more, each followed by
// one space.  "" for an empty list.
std::string DrawWords(const std::vector<std::string>& words, int n);
