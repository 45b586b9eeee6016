// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of copying what operators copy: the callsign run, the word and
// QSO runs, the count of whole words in the copy check, and the render
// mode's options for calls, words and QSOs.  A block of catalogue messages
// of its own (its place among the blocks is in core/text_blocks.h); a
// catalogue that does not carry them leaves them in built-in English.
// "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "core/text_blocks.h"

inline constexpr int kFirstCopyText = text_block::kCopy;

enum class CopyText : int {
  kWordsRight = kFirstCopyText,
  kCallRunTitle,
  kCallRunHow,
  kCallRunStatus,
  kCallPrompt,
  kCallRepeated,
  kCallRight,
  kCallWrong,
  kNoCallsInSet,
  kNoWordsInSet,
  kCallResultTitle,
  kCallResultSummary,
  kCallResultBest,
  kCallResultHead,
  kCallResultKeys,
  kCallChartTitle,
  kCallChartScore,
  kCallChartSpeed,
  kCallChartNone,
  kCallChartKeys,
  kRunStopped,
  kRenderOneMaterial,
  kRenderCountRange,
  kEnd
};

inline constexpr int kCopyTextCount = static_cast<int>(CopyText::kEnd) - kFirstCopyText;
static_assert(kCopyTextCount == text_block::kCopyCount);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(CopyText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(CopyText t);
