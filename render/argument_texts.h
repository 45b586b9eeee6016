// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the render mode's checks of the files and numbers it is
// given: a block of their own (its place among the blocks is in
// core/text_blocks.h).
// A catalogue may carry them there, in the same line format; whatever it
// does not carry is shown in the built-in English.
#pragma once
#include <string>
#include <string_view>

#include "core/text_blocks.h"

enum ArgumentText {
  kFirstArgumentText = text_block::kArguments,  // where the block starts
  kTextKeyIsTheAudio = kFirstArgumentText,
  kTextSeedRange,
  kTextLessonRange40,
  kArgumentTextLast = kTextLessonRange40,
};
static_assert(kArgumentTextLast - kFirstArgumentText + 1 == text_block::kArgumentsCount);

// The built-in English text of n, or "" for a number outside the block.
std::string_view BuiltInArgumentText(int n);

// Text n of the block for the user, in UTF-8 (the catalogue's bytes are code
// page 437).
std::string ArgumentTextFor(int n);
