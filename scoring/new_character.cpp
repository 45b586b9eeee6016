#include "scoring/new_character.h"

#include <cstdint>
#include <string>

#include "core/morse_table.h"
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
