// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the learner's path: the help's second page, taking up one's
// place again, what holds a lesson back, and the finer points of the check.
// A catalogue may carry them in their place among the blocks of texts
// (core/text_blocks.h), in this order, and whatever it does not carry is shown
// in the built-in English.  "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "core/text_blocks.h"

enum class PathText : int {
  kSummaryWithExtra = text_block::kPath,
  kHeldNotGroups,
  kHeldAccuracy,
  kHeldTooFew,
  kHeldNewWeak,
  kTakeUpOffer,
  kNothingToTakeUp,
  kTakeUpKeyOf,
  kHelpMore,
  kHelp2Title,
  kHelp2Learning,
  kHelp2AltC,
  kHelp2AltP,
  kHelp2AltO,
  kHelp2AltU,
  kHelp2InCheck,
  kHelp2Prompts,
  kHelp2Escape,
  kHelp2Editing,
  kHelp2Always,
  kHelp2CtrlC,
  kHelp2CtrlF6,
  kHelp2Close,
  kNoGroupFiles,
  kHelp2Operating,
  kHelp2Copying,
  kHelp2AltG,
  kEnd
};

inline constexpr int kFirstPathText = static_cast<int>(PathText::kSummaryWithExtra);
inline constexpr int kPathTextCount = static_cast<int>(PathText::kEnd) - kFirstPathText;
static_assert(kPathTextCount == text_block::kPathCount);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(PathText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(PathText t);
