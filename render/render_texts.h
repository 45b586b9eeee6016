// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the render mode.  They are numbered after the 70 messages of
// the catalogue and the learner's texts that follow them (core/text_blocks.h):
// a catalogue may carry them there, in the same line format, and whatever it
// does not carry is shown in the built-in English.  A catalogue that stops earlier, or none
// at all in the working folder, leaves every text English.
#pragma once
#include <string>
#include <string_view>

#include "core/text_blocks.h"

enum RenderText {
  kTextCannotReadInput = text_block::kRender,
  kTextBinaryInput,
  kTextNotUtf8,
  kTextSkipped,
  kTextStrictRefused,
  kTextUnknownType,
  kTextCannotWriteAudio,
  kTextCannotWriteKey,
  kTextSpeedRange,
  kTextToneRange,
  kTextSpacingRange,
  kTextRateRange,
  kTextToneAboveRate,
  kTextUnknownWave,
  kTextGroupsRange,
  kTextLessonRange,  // no longer shown (the range is now 1-40), kept for the numbering
  kTextSetWithoutCode,
  kTextUnknownOption,
  kTextMissingValue,
  kTextNotANumber,
  kTextNoOutput,
  kTextProgress,
  kTextNothingToSend,
  kTextTypeRefusesRate,
  kTextOnlyWithGroups,
  kTextTextAndGroups,
  kTextSetAndLesson,
  kTextTooManyInputs,
  kTextLast = kTextTooManyInputs,
};

// The built-in English text of n, or "" for a number that has none.
std::string_view BuiltInRenderText(int n);

// Takes the texts after message 70 from the bytes of a catalogue file,
// read with the catalogue's own line rules; what a catalogue does not
// carry (all of them when it stops at 70 or is incomplete) stays English.
void LoadRenderTexts(std::string_view catalogueBytes);

// Reads ZELTRAN.ZLT of the working folder, if there is one.
void LoadRenderTextsFromWorkingFolder();

// Text n for the user, in UTF-8 (the catalogue's bytes are code page 437).
std::string Text(int n);
