// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the sending coach and the paddle keyer's option.  A
// catalogue may carry them in their place among the blocks of texts
// (core/text_blocks.h), in the same line format, and whatever it does not carry is shown
// in the built-in English.  "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/text_blocks.h"

enum class CoachText : int {
  kTitle = text_block::kCoach,
  kAskText,
  kAskTextHow,
  kKeyThis,
  kKeyNow,
  kAsked,
  kRead,
  kNothingKeyed,
  kResultKeys,
  kAskFile,
  kSaved,
  kNotSaved,
  kMoreErrors,
  kSpeed,
  kRatio,
  kNoRatio,
  kElementGap,
  kCharacterGap,
  kWordGap,
  kNoElementGap,
  kNoCharacterGap,
  kNoWordGap,
  kScore,
  kGapInside,
  kGapBetween,
  kDotInside,
  kDashInside,
  kKeyedAs,
  kNotKeyed,
  kExtraKeyed,
  kGood,
  kDashesHeavy,
  kDotsClipped,
  kDashesLight,
  kDotsHeavy,
  kElementGapsShort,
  kElementGapsLong,
  kCharacterGapsShort,
  kCharacterGapsLong,
  kWordGapsShort,
  kWordGapsLong,
  kUneven,
  kCannotRead,
  kNotAnEdge,
  kTimeGoesBack,
  kNotAlternating,
  kNoEdges,
  kKeyerLabel,
  kKeyerOff,
  kKeyerIambicA,
  kKeyerIambicB,
  kKeyerUltimatic,
  kKeyerBug,
  kKeyerInPaddleMode,
  kAnyKey,
  kTooLongToAlign,
  kEnd
};

inline constexpr int kFirstCoachText = static_cast<int>(CoachText::kTitle);
inline constexpr int kCoachTextCount = static_cast<int>(CoachText::kEnd) - kFirstCoachText;
static_assert(kCoachTextCount == text_block::kCoachCount);

// The text from the catalogue (code page 437), or its built-in English,
// with %1.. replaced.
std::string Text(CoachText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
std::string_view EnglishText(CoachText t);
