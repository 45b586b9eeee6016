// SPDX-License-Identifier: GPL-3.0-or-later
// The check of the learner's sending: the key's edges decoded into text
// the way a good decoder reads a fist (the dot length tracked from each
// dot-dash pair, gaps classed at 2 and 5 dot lengths), aligned element by
// element against the text asked so that every element and gap is judged
// against what was meant, and the timing figures of the fist.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scoring/key_edge_file.h"

enum class GapKind { kElement, kCharacter, kWord };

// The most cells an alignment may take (marks asked times marks keyed, and
// characters asked times characters read): about 4 million, 32 MB.
inline constexpr std::size_t kMaxAlignCells = 4u << 20;

// The spread of one kind of interval, in dot lengths.
struct IntervalFigure {
  int count = 0;
  double mean = 0;  // dot lengths
  double cv = 0;    // coefficient of variation: standard deviation over mean
};

// One thing that went wrong, at a place in the text asked.
struct SendingError {
  enum class Kind {
    kGapSplit,      // a gap inside `meant` long enough to end a character (or a word)
    kGapJoined,     // a gap between `meant` and `next` read as the gap inside a character
    kWordGapShort,  // a word gap between `meant` and `next` read as a character gap
    kWordGapLong,   // a character gap between `meant` and `next` read as a word gap
    kDotReadAsDash, // a dot of `dots` inside `meant`
    kDashReadAsDot,
    kElementsWrong, // `meant` keyed as `keyed` (elements missing or added)
    kNotKeyed,      // `meant` not keyed at all
    kExtraKeyed,    // `read` keyed where nothing was asked
  } kind;
  double dots = 0;       // the length of the gap or element, in dot lengths
  std::string meant;     // the character asked (one byte, upper case)
  std::string next;      // the character after the gap, for gaps between two
  std::string keyed;     // the elements keyed for it, for kElementsWrong
  std::string read;      // what the decoder read there
};

enum class Verdict {
  kGood,
  kDashesHeavy,      // dash/dot ratio above 3.5 with dots of about a dot length
  kDotsClipped,      // dash/dot ratio above 3.5 with dots short of 0.8 dot lengths
  kDashesLight,      // dash/dot ratio below 2.5 with dots of about a dot length
  kDotsHeavy,        // dash/dot ratio below 2.5 with dots beyond 1.25 dot lengths
  kElementGapsShort, // below 0.7
  kElementGapsLong,  // above 1.5
  kCharacterGapsShort,  // below 2.5: letters run together
  kCharacterGapsLong,   // above 4.5
  kWordGapsShort,    // below 5.5
  kWordGapsLong,     // above 8.5
  kUneven,           // some kind of interval spread by more than 25 %
};

struct SendingReport {
  bool keyed = false;       // at least one whole element
  bool asked = false;       // a text to judge against was given
  // The text asked and the keying were too long to align (more than
  // kMaxAlignCells marks asked times marks keyed): judged as read.
  bool tooLongToAlign = false;
  std::string askedText;    // as judged: upper case, single spaces, only what has Morse
  std::string readText;     // what was read, '*' for a pattern with no character
  // The text asked and the text read side by side, character by character
  // (0 where one has nothing against the other); empty without a text asked.
  std::vector<std::pair<char, char>> aligned;
  double dotMs = 0;         // the dot length of the figures
  double wpm = 0;           // 1200 / dotMs (PARIS)
  double dashDotRatio = 0;  // mean dash over mean dot; 0 without both
  double dotDots = 0;       // mean dot and dash, in dot lengths
  double dashDots = 0;
  IntervalFigure elementGap, characterGap, wordGap;
  int accuracy = 100;       // characters read right, percent of those asked
  int timing = 100;         // percent
  int score = 100;          // 0..100
  std::vector<SendingError> errors;
  std::vector<Verdict> verdicts;
};

// Decodes and judges the edges; `asked` may be empty (then only the
// timing is judged, every element against what was read).
SendingReport CheckSending(const std::vector<TimedEdge>& edges, std::string_view asked);

// The text asked as it is judged (upper case, one space between words,
// bytes without Morse left out).
std::string NormaliseAskedText(std::string_view text);

// The character the decoder reads for an element string, or 0.
char CharacterOfElements(std::string_view elements);
