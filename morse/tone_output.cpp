// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/tone_output.h"

#include <cstdio>
#include <string>

#include "core/morse_table.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/sound_card.h"
#include "platform/audio/tone_timeline.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/sound.h"
#include "serial/controller.h"
#include "serial/serial_port.h"

std::array<std::uint8_t, 14> SineTable{};
plat::Registers DriverRegisters;

void BuildSineTable() {
  SineTable[0] = 0;
  for (int i = 1; i <= 13; ++i) SineTable[i] = static_cast<std::uint8_t>(audio::SineTableValue(i));
}

namespace {

// The element sounds for its whole length at the tone, the staircase of the
// sine table paced by the audio clock, so its pitch and length do not
// depend on how fast the machine writes a port.  A burst whose counts give
// no whole cycle stays silent and takes no time, as the counted loop would.
void SineBurst(std::int32_t durationMs, std::int32_t toneHz, std::int32_t cycleDivisor) {
  if (toneHz < 1 || durationMs < 1) return;
  std::int32_t cycles = toneHz * durationMs / cycleDivisor;
  if (cycles < 1) return;
  plat::SineOn(toneHz);
  plat::Delay(durationMs);
  plat::SineOff();
}

void ReportDeadSoundCard() {
  plat::WriteLn();
  plat::Write("The sound card does not answer: device 1 is used.");
  plat::WriteLn();
  Settings.device = kSpeaker;
}

}  // namespace

void DacBurst(std::int32_t durationMs, std::int32_t toneHz) {
  plat::DisableInterrupts();
  bool played = toneHz >= 1 && toneHz * durationMs / 1450 >= 1;
  SineBurst(durationMs, toneHz, 1450);
  if (played) plat::PortOut(Settings.dacPort, SineTable[13]);  // the DAC rests at the midpoint
  plat::EnableInterrupts();
}

void SoundCardBurst(std::int32_t durationMs, std::int32_t toneHz) {
  plat::DisableInterrupts();
  if (toneHz >= 1 && toneHz * durationMs / 1500 >= 1) {
    // The DSP must take the direct-output command; a card that no longer
    // does is given up for the speaker, and this element sounds there.
    if (!DspWrite(DspWritePort(), 0x10) || !DspWrite(DspWritePort(), SineTable[13])) {
      plat::EnableInterrupts();
      ReportDeadSoundCard();
      plat::SpeakerOn(toneHz);
      plat::Delay(durationMs);
      plat::SpeakerOff();
      return;
    }
    SineBurst(durationMs, toneHz, 1500);
  }
  plat::EnableInterrupts();
}

namespace {

// The last character of the transmission the keyer has said it keyed,
// whether a character it cannot key has been noted in it, whether Escape
// has stopped it, and whether the keyer was given up in it for the speaker,
// which then sounds the rest.
struct KeyedText {
  bool any = false;
  std::uint8_t last = 0;
  bool unkeyableNoted = false;
  bool stopped = false;
  bool fellBack = false;
} Keyed;

std::string Named(std::uint8_t ch) {
  if (ch == ' ') return "the space";
  if (ch > ' ' && ch < 0x7F) return std::string("\"") + static_cast<char>(ch) + "\"";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", ch);
  return hex;
}

bool HasMorse(std::uint8_t ch) {
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch + 0x20);
  return MorseTable(ch) != nullptr;
}

}  // namespace

void KeyerDriver(std::uint8_t fn) {
  DriverRegisters.setAh(plat::kKeyerMultiplexId);
  DriverRegisters.setAl(fn);
  if (fn == plat::kKeyerBeginTransmission || fn == plat::kKeyerEndTransmission) Keyed = KeyedText{};
  const std::uint8_t ch = DriverRegisters.dl();
  plat::CallKeyerDriver(DriverRegisters);
  const plat::KeyerWait wait = plat::LastKeyerWait();
  if (fn == plat::kKeyerSendCharacter && wait == plat::KeyerWait::kNone && DriverRegisters.al() < 0x80) {
    Keyed.any = true;
    Keyed.last = ch;
  }
  // A character the keyer cannot key at all leaves a gap in the text, which
  // its echo does not show: the first in a transmission is noted.
  if (fn == plat::kKeyerSendCharacter && wait == plat::KeyerWait::kCannotKey && HasMorse(ch) && !Keyed.unkeyableNoted) {
    SerialNotice("The keyer cannot key " + Named(ch) + ": it is not sent.");
    Keyed.unkeyableNoted = true;
  }
  // A keyer that stops answering is given up for the speaker, as a sound
  // card that stops answering is: waiting at every character would make
  // every run crawl.  A wait ended with Escape stops the transmission on
  // the keyer: the rest of it is neither keyed nor shown.  Either way the
  // notice says how far the keyer is known to have keyed it.
  if (plat::KeyerTimedOut() && Settings.device == kKeyerDriver) {
    // A slow daemon must not be left keying the transmitter.
    DriverRegisters.setAh(plat::kKeyerMultiplexId);
    DriverRegisters.setAl(plat::kKeyerEndTransmission);
    plat::CallKeyerDriver(DriverRegisters);
    DriverRegisters.setAl(0x80);
    const bool abandoned = wait == plat::KeyerWait::kAbandoned;
    std::string text = abandoned ? "Keyer wait abandoned: " : "The keyer does not answer: ";
    text += Keyed.any ? "sending stopped after " + Named(Keyed.last) : std::string("nothing was sent");
    if (abandoned) {
      SerialNotice(text + ".");
      Keyed.stopped = true;
    } else {
      SerialNotice(text + "; device 1 is used.");
      Settings.device = kSpeaker;
      Keyed.fellBack = true;
    }
  }
}

bool KeyerStopped() {
  // Until the transmission ends, or the run has taken the Escape (a file
  // played back has no transmission around it).  The speaker that took over
  // from a keyer given up stops at an Escape as well: the line it sounds
  // may have been meant for the keyer's speed, and would otherwise sound
  // to its end before the prompt comes back.
  if (Settings.device == kKeyerDriver && Keyed.stopped) return plat::EscapeWaiting();
  return Settings.device == kSpeaker && Keyed.fellBack && plat::EscapeWaiting();
}

void SetDtr(bool on) {
  auto mcr = static_cast<std::uint16_t>(Settings.keyingPort + 4);
  std::uint8_t v = plat::PortIn(mcr);
  plat::PortOut(mcr, on ? static_cast<std::uint8_t>(v | 0x01) : static_cast<std::uint8_t>(v & 0xFE));
}

void SetRts(bool on) {
  auto mcr = static_cast<std::uint16_t>(Settings.keyingPort + 4);
  std::uint8_t v = plat::PortIn(mcr);
  plat::PortOut(mcr, on ? static_cast<std::uint8_t>(v | 0x02) : static_cast<std::uint8_t>(v & 0xFD));
}

void BeginTransmission() {
  Keyed.fellBack = false;
  switch (Settings.device) {
    case kModemController: ControllerStartTransmission(); break;
    case kKeyingLines: SetRts(true); break;
    case kKeyerDriver: KeyerDriver(plat::kKeyerBeginTransmission); break;
    default: break;
  }
}

void EndTransmission() {
  Keyed.fellBack = false;
  switch (Settings.device) {
    case kModemController: ControllerEndTransmission(); break;
    case kKeyingLines: SetRts(false); break;
    case kKeyerDriver: KeyerDriver(plat::kKeyerEndTransmission); break;
    default: break;
  }
}

void InitMorseEngine() {
  BuildSineTable();
  const SettingsState& defaults = DefaultSettings();
  Settings.dacPort = defaults.dacPort;
  Settings.keyingPort = defaults.keyingPort;
  Settings.toneHz = defaults.toneHz;
  Settings.dotMs = defaults.dotMs;
}
