// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/new_character.h"

#include <cstdint>
#include <string>

#include "core/morse_table.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "scoring/sound_texts.h"
#include "screen/screen.h"
#include "training/charset_menu.h"

namespace {

// The character as learners see it named: a letter in capitals.
std::string Name(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 0x20);
  return std::string(1, static_cast<char>(ch));
}

// The devices that only sound (the speaker and the two DACs); the others
// key outside equipment: a controller, a transmitter, a keyer.
bool Sounding(int device) { return device == kSpeaker || device == kParallelDac || device == kSoundCardDac; }

}  // namespace

void IntroduceCharacter(int lesson) {
  if (lesson < 1 || lesson > static_cast<int>(LessonOrder.size())) return;
  const auto ch = static_cast<std::uint8_t>(LessonOrder[static_cast<std::size_t>(lesson - 1)]);
  const char* code = MorseTable(ch);
  EnterSendPane();
  plat::WriteLn();
  plat::WriteLn();
  plat::Write(Text(SoundText::kNewCharacter, {std::to_string(lesson), Name(ch), code != nullptr ? code : ""}));
  plat::WriteLn();
  if (!Sounding(Settings.device)) {
    // Not keyed unasked on a line that may key a transmitter.
    plat::Write(Text(SoundText::kNewCharacterNotKeyed, {std::to_string(Settings.device)}));
    plat::WriteLn();
    EnterCommandPane();
    return;
  }
  plat::Write(Text(SoundText::kNewCharacterListen, {std::to_string(kNewCharacterPlays)}));
  plat::WriteLn();
  BeginTransmission();
  for (int k = 0; k < kNewCharacterPlays && !plat::KeyPressed(); ++k) {
    SendAndEcho(ch);
    SendAndEcho(' ');
  }
  EndTransmission();
  EnterCommandPane();
}
