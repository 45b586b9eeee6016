// The texts of the learner's path: the help's second page, taking up one's
// place again, what holds a lesson back, and the finer points of the check.
// They are numbered after the render mode's texts (render/render_texts.h),
// which follow the learner's screens (scoring/texts.h); a catalogue may
// carry them there, in this order, and whatever it does not carry is shown
// in the built-in English.  "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "scoring/texts.h"

// The render mode's block holds 28 texts; app/main.cpp checks that this
// block starts right after it.
inline constexpr int kRenderTextCount = 28;

enum class PathText : int {
  kSummaryWithExtra = kFirstLearnText + kLearnTextCount + kRenderTextCount,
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
  kEnd
};

inline constexpr int kFirstPathText = static_cast<int>(PathText::kSummaryWithExtra);
inline constexpr int kPathTextCount = static_cast<int>(PathText::kEnd) - kFirstPathText;

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(PathText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(PathText t);
