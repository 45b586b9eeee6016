// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/sender.h"

#include "core/morse_table.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/timing.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/sound.h"
#include "serial/controller.h"

namespace {

// Turns a character into timed Morse on the device in use. SendMorse first offers it to a device
// that keys whole characters; if that has not dealt with it, the table's elements are played one
// by one through SendDot and SendDash, which end in SendMark or a keyer driver call. The device,
// tone and timing are read at each use, so a change takes effect from the next step.
int Dot() { return Settings.dotMs; }

void Element(int dots) {
  if (Settings.device == kKeyerDriver) KeyerDriver(dots == 3 ? plat::kKeyerDash : plat::kKeyerDot);
  else if (DeviceKeysElements()) SendMark(dots * Dot(), static_cast<std::uint16_t>(Dot()));
  // the modem controller keys for itself
}

}  // namespace

bool DeviceKeysElements() {
  switch (Settings.device) {
    case kSpeaker:
    case kParallelDac:
    case kSoundCardDac:
    case kKeyingLines:
      return true;
    default:
      return false;
  }
}

void SendMark(int onMs, int offMs) {
  switch (Settings.device) {
    case kSpeaker:
      plat::SpeakerOn(Settings.toneHz);
      plat::Delay(onMs);
      plat::SpeakerOff();
      break;
    case kParallelDac:
      DacBurst(onMs, Settings.toneHz);
      break;
    case kSoundCardDac:
      SoundCardBurst(onMs, Settings.toneHz);
      break;
    case kKeyingLines:
      SetDtr(true);
      plat::Delay(onMs);
      SetDtr(false);
      break;
    default:
      // Other devices leave here, before the silence, so the call takes no time on them.
      return;
  }
  plat::Delay(offMs);
}

void KeyDown(bool down) {
  switch (Settings.device) {
    case kSpeaker:
      if (down) plat::SpeakerOn(Settings.toneHz);
      else plat::SpeakerOff();
      break;
    case kParallelDac:
    case kSoundCardDac:
      if (down) plat::SineOn(Settings.toneHz);
      else plat::SineOff();
      break;
    case kKeyingLines:
      SetDtr(down);
      break;
    default:
      break;
  }
}

void SendDot() { Element(1); }
void SendDash() { Element(3); }

// The gaps and the extra spacing follow the timing in force (morse/timing.h),
// read at each use as the settings are.
void CharacterGap() {
  // The driver is told of the gap instead of the program waiting it out here.
  if (Settings.device == kKeyerDriver) KeyerDriver(plat::kKeyerCharacterGap);
  else plat::Delay(CurrentTiming().characterGapMs);
}

void WordGap() {
  if (Settings.device == kKeyerDriver) KeyerDriver(plat::kKeyerWordGap);
  else plat::Delay(CurrentTiming().wordGapMs);
}

void PlayElements(const char* elements) {
  // Signs other than a dot or dash are skipped, and an empty string still takes a character gap.
  for (const char* p = elements; *p; ++p) {
    if (*p == '.') SendDot();
    else if (*p == '-') SendDash();
  }
  CharacterGap();
}

void SendMorse(std::uint8_t ch) {
  if (KeyerStopped()) return;
  // Set anew for each character, so that a value below 0x80 seen further down cannot be left over
  // from an earlier one.
  DriverRegisters.setAl(0x80);
  if (Settings.device == kModemController) {
    SendControllerText(std::string_view(reinterpret_cast<const char*>(&ch), 1));
    // The text goes out as given, but the echo is awaited in capitals: 'a', 0x61, becomes 0x41.
    if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 0x20);
    AwaitControllerEcho(ch);
  }
  if (Settings.device == kKeyerDriver) {
    DriverRegisters.setDl(ch);
    KeyerDriver(plat::kKeyerSendCharacter);
    // Once the keyer is stopped, neither the elements nor the spacing may follow.
    if (KeyerStopped()) return;
  }
  if (DriverRegisters.al() < 0x80) return;  // the driver sent the character itself
  // The table is asked in lower case, which also undoes the capital made for the controller's
  // echo.
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch + 0x20);
  if (const char* elements = MorseTable(ch)) PlayElements(elements);
  else if (ch == ' ') WordGap();
  // Also reached by a character with no table entry, which then takes only this spacing.
  plat::Delay(CurrentTiming().spacingMs);
}

void SendAndEcho(std::uint8_t ch) {
  if (KeyerStopped()) return;
  SendMorse(ch);
  // A character whose wait for the keyer an Escape ended was not keyed; one
  // the speaker sounded before an Escape came is shown.
  if (Settings.device == kKeyerDriver && KeyerStopped()) return;
  plat::WriteChar(ch);
}
