// SPDX-License-Identifier: GPL-3.0-or-later
// The texts about what the learner hears: the speeds in words per minute
// and the timing of the gaps, the sound of device 1, and a new character
// played on its own.  A block of catalogue messages of its own, after the
// render mode's block (render/render_texts.h checks that it follows on);
// a catalogue that does not carry them leaves them in built-in English.
// "%1" to "%9" stand for the values filled in.
#pragma once
#include <initializer_list>
#include <string>

#include "core/text_blocks.h"

// Where the block starts: the message after the render mode's last.
inline constexpr int kFirstSoundText = text_block::kSound;

enum class SoundText : int {
  kOptionSpeeds = kFirstSoundText,
  kSpeedsNow,
  kOptionTiming,
  kTimingProgram,
  kTimingStandard,
  kOptionSpeaker,
  kSpeakerSquare,
  kSpeakerSine,
  kOptionsKeys,
  kAskCharacterWpm,
  kAskEffectiveWpm,
  kSpeedsSet,
  kSpeedsSetStandard,
  kNewCharacter,
  kNewCharacterListen,
  kNewCharacterNotKeyed,
  kWpmRange,
  kEffectiveRange,
  kCpmAndWpm,
  kSpacingAndEffective,
  kEnd
};

inline constexpr int kSoundTextCount = static_cast<int>(SoundText::kEnd) - kFirstSoundText;
static_assert(kSoundTextCount == text_block::kSoundCount);

// The text from the catalogue, or its built-in English, with %1.. replaced.
std::string Text(SoundText t, std::initializer_list<std::string> values = {});

// The built-in English of a text, as the shipped catalogue carries it.
const char* EnglishText(SoundText t);
