// The texts of the render mode's checks of the files and numbers it is
// given: a block of their own, numbered on from the block of what the
// learner hears (scoring/sound_texts.h), which follows the render mode's.
// A catalogue may carry them there, in the same line format; whatever it
// does not carry is shown in the built-in English.
#pragma once
#include <string>
#include <string_view>

#include "render/render_texts.h"
#include "scoring/sound_texts.h"

enum ArgumentText {
  kFirstArgumentText = kFirstSoundText + kSoundTextCount,  // where the block starts
  kTextKeyIsTheAudio = kFirstArgumentText,
  kTextSeedRange,
  kTextLessonRange40,
  kArgumentTextLast = kTextLessonRange40,
};

// The built-in English text of n, or "" for a number outside the block.
std::string_view BuiltInArgumentText(int n);

// Text n of the block for the user, in UTF-8 (the catalogue's bytes are code
// page 437).
std::string ArgumentTextFor(int n);
