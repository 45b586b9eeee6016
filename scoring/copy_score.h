// SPDX-License-Identifier: GPL-3.0-or-later
// Checking a learner's copy against what was sent: the copy is aligned with
// the sent groups by edit distance, group by group, so that one character
// missed or added costs one mark and not every character after it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How one position of the alignment came out.
enum class CopyMark : std::uint8_t {
  kCorrect,  // copied as sent (or as a character that sounds the same)
  kWrong,    // another character copied in its place
  kMissed,   // sent, not copied
  kExtra,    // copied, never sent
};

struct AlignedChar {
  std::uint8_t sent = 0;    // the byte sent; 0 for an extra character
  std::uint8_t copied = 0;  // the byte copied; 0 for a missed character
  CopyMark mark = CopyMark::kCorrect;
};

// One group of the alignment: a sent group with what was copied for it, or
// a copied group that matches nothing sent (all its characters extra).
using AlignedGroup = std::vector<AlignedChar>;

// A character sent and what it was taken for (0: missed), with its count.
struct Confusion {
  std::uint8_t sent = 0;
  std::uint8_t copied = 0;
  int count = 0;
};

struct CopyScore {
  std::vector<AlignedGroup> groups;
  int sent = 0;
  int correct = 0;
  int wrong = 0;
  int missed = 0;
  int extra = 0;
  // By byte value: how often it was sent, and how often copied right.
  std::array<int, 256> sentOf{};
  std::array<int, 256> correctOf{};
};

// Accuracy in whole per cent: characters copied right against every
// position of the alignment (sent characters plus extra ones), so a copy
// padded with guesses does not score more.  100 for an empty pair.
int AccuracyPercent(const CopyScore& score);

// Words (the groups of the alignment) as a whole: a sent word is right
// when every one of its characters was copied right and nothing was added
// to it; a copied word that matches nothing sent is extra.
struct WordTally {
  int sent = 0;
  int right = 0;
  int extra = 0;
};
WordTally CountWords(const CopyScore& score);

// Word accuracy in whole per cent, as AccuracyPercent counts characters:
// words right against the words sent plus the extra ones.
int WordAccuracyPercent(const WordTally& words);

// True when copying b for a sent a counts as right: the same byte, a letter
// in the other case, or another character with the same Morse code (the
// learner hears sounds, and "!" sounds as ",").
bool SameSound(std::uint8_t a, std::uint8_t b);

// The groups of a text: runs of bytes other than space, tab, CR and LF.
std::vector<std::string_view> SplitGroups(std::string_view text);

// Aligns the copy (code page 437 bytes) with the sent text.
CopyScore ScoreCopy(std::string_view sent, std::string_view copy);

// The characters most often copied wrong or missed, each with what it was
// taken for, most frequent first (ties by byte), at most `most` of them.
std::vector<Confusion> TopConfusions(const CopyScore& score, std::size_t most);
