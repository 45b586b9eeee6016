// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/sound_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/learning_options.h"
#include "core/read_number.h"
#include "core/settings.h"
#include "morse/timing.h"
#include "platform/console.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "scoring/sound_texts.h"
#include "screen/screen.h"

namespace {

constexpr int kValueColumn = 26;

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Asks on the prompt row; 0 for an empty or invalid answer, nothing when
// Escape left the prompt.
std::optional<int> Ask(SoundText question, int row) {
  plat::Window(2, row, plat::kScreenCols - 1, row);
  plat::SetTextAttr(0x0F);
  plat::ClrScr();
  plat::Write(Text(question));
  const std::optional<std::int16_t> answer = ReadNumberOrCancel();
  if (!answer) return std::nullopt;
  return *answer;
}

std::string WhatIsSet() {
  const MorseTiming t = CurrentTiming();
  return Text(LearningOptions.standardTiming ? SoundText::kSpeedsSetStandard : SoundText::kSpeedsSet,
              {std::to_string(Settings.cpm), OneDecimal(CharacterWpmOf(Settings.dotMs)),
               std::to_string(Settings.spacing), OneDecimal(EffectiveWpmOf(t))});
}

// Sets the effective speed in the timing in force: the nearest spacing in
// the program's own, the Farnsworth spread of the gaps in the standard one.
void SetEffective(int wpm) {
  const bool slower = wpm > 0 && wpm < CharacterWpmOf(Settings.dotMs);
  if (LearningOptions.standardTiming) {
    LearningOptions.effectiveWpm = slower ? wpm : 0;
    Settings.spacing = 0;
  } else {
    LearningOptions.effectiveWpm = 0;
    Settings.spacing = slower ? SpacingForEffectiveWpm(Settings.dotMs, wpm) : 0;
  }
}

}  // namespace

void DrawSoundOptions(int firstRow) {
  const MorseTiming t = CurrentTiming();
  const struct {
    SoundText label;
    std::string value;
  } lines[] = {
      {SoundText::kOptionSpeeds,
       Text(SoundText::kSpeedsNow, {OneDecimal(CharacterWpmOf(Settings.dotMs)), OneDecimal(EffectiveWpmOf(t)),
                                    std::to_string(Settings.cpm), std::to_string(Settings.spacing)})},
      {SoundText::kOptionTiming,
       Text(LearningOptions.standardTiming ? SoundText::kTimingStandard : SoundText::kTimingProgram)},
      {SoundText::kOptionSpeaker,
       Text(LearningOptions.speakerSine ? SoundText::kSpeakerSine : SoundText::kSpeakerSquare)},
  };
  int row = firstRow;
  for (const auto& line : lines) {
    TextAt(2, row, Text(line.label), 0x0F);
    TextAt(kValueColumn, row, line.value, 0x07);
    ++row;
  }
}

bool SoundOptionKey(std::uint8_t ch, int promptRow, std::string& said) {
  said.clear();
  switch (ch) {
    case 'w':
    case 'W': {
      // Escape at either prompt leaves both speeds as they were.
      const std::optional<int> character = Ask(SoundText::kAskCharacterWpm, promptRow);
      if (!character) return true;
      const std::optional<int> effective = Ask(SoundText::kAskEffectiveWpm, promptRow);
      if (!effective) return true;
      if (*character > 0) {
        Settings.cpm = CpmForWpm(std::clamp(*character, kMinWpm, kMaxWpm));
        Settings.dotMs = DeriveDotMs(Settings.cpm);
      }
      SetEffective(*effective > 0 ? std::clamp(*effective, kMinWpm, kMaxWpm) : 0);
      said = WhatIsSet();
      return true;
    }
    case 't':
    case 'T': {
      // The effective speed heard stays as near as the other timing allows;
      // without extra spacing or spread there is none to keep.
      const bool slowed = LearningOptions.standardTiming ? LearningOptions.effectiveWpm > 0 : Settings.spacing > 0;
      const int effective = static_cast<int>(std::lround(EffectiveWpmOf(CurrentTiming())));
      LearningOptions.standardTiming = !LearningOptions.standardTiming;
      if (slowed) SetEffective(effective);
      said = WhatIsSet();
      return true;
    }
    case 's':
    case 'S':
      LearningOptions.speakerSine = !LearningOptions.speakerSine;
      ApplySpeakerSound();
      return true;
    default:
      return false;
  }
}

void ApplySpeakerSound() { plat::SetSpeakerSine(LearningOptions.speakerSine); }
