// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the learner's screens.  A catalogue may carry them after its
// seventy messages, as messages 71 on, in this order; a catalogue that ends
// at message 70 (or carries fewer) leaves the rest in built-in English.
// "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/text_blocks.h"

enum class LearnText : int {
  kCopyPrompt = text_block::kLearner,
  kNothingSent,
  kNothingSentHow,
  kNoCopyChecked,
  kCheckTitle,
  kCheckSummary,
  kCheckSpeed,
  kNoConfusion,
  kConfusionsHead,
  kConfusionMissed,
  kConfusionCopiedAs,
  kLessonMastered,
  kAddedTo,
  kNotAddedTo,
  kTwoCharacterPattern,  // no longer shown: a set of two is drawn freely
  kSentAboveCopyBelow,
  kPages,
  kNextLessonKey,
  kBackKey,
  kLessonTaken,
  kProgressTitle,
  kNoChecksYet,
  kUnreadableLines,
  kHistorySource,
  kSetOverChecks,
  kAccuracyPerDay,
  kSpeedPerDay,
  kFromTo,
  kLastCheck,
  kLessonNumber,
  kSetOfN,
  kAtSpeed,
  kTakeUpKey,
  kAnyKeyBack,
  kTakenUp,
  kOptionsTitle,
  kOptionsFile,
  kOptionDraw,
  kDrawFree,
  kDrawRule,
  kOptionGroups,
  kOptionMinutes,
  kRunNoLimit,
  kRunThenCheck,
  kOptionDrill,
  kDrillOn,
  kDrillOff,
  kOptionsHelp1,
  kOptionsHelp2,
  kOptionsHelp3,
  kOptionsHelp4,
  kOptionsHelp5,
  kAskGroups,
  kAskMinutes,
  kSavedIn,
  kNotSavedIn,
  kOptionsKeys,
  kEnd
};

inline constexpr int kFirstLearnText = static_cast<int>(LearnText::kCopyPrompt);
inline constexpr int kLearnTextCount = static_cast<int>(LearnText::kEnd) - kFirstLearnText;
static_assert(kLearnTextCount == text_block::kLearnerCount);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(LearnText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(LearnText t);
