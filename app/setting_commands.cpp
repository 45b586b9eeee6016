// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/setting_commands.h"

#include "core/catalogue.h"
#include "core/message_names.h"
#include "core/output_device.h"
#include "core/read_number.h"
#include "core/settings.h"
#include "morse/sound_card.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyer.h"
#include "platform/sound.h"
#include "screen/pointer.h"
#include "serial/controller.h"

namespace {

// The register set of the device command's two keyer-driver calls, kept
// apart from the one the sender hands to the driver.
plat::Registers DeviceCheckRegisters;

// A catalogue message followed directly by a fixed text, then the end of
// the line.
void Notice(int message, const char* text) {
  plat::Write(Message(message));
  plat::Write(text);
  plat::WriteLn();
}

// The value after the step the mode asks for.  The arithmetic is done in
// int, so a step from the far end of the 16-bit range (a loaded settings
// file is not bounded) is still clamped rather than wrapped.
int Stepped(int value, int mode, int step) {
  if (mode == kStepUp) return value + step;
  if (mode == kStepDown) return value - step;
  return value;
}

std::int16_t Narrow(int value) { return static_cast<std::int16_t>(value); }

// The COM digit of a keying port, '0' for a port none of the four has.
char KeyingComDigit(std::uint16_t port) {
  switch (port) {
    case 0x3F8: return '1';
    case 0x2F8: return '2';
    case 0x3E8: return '3';
    case 0x2E8: return '4';
    default: return '0';
  }
}

// Device 5 is taken only when a keyer driver answers the installation
// check.  Returns false when the command has ended with the driver's
// information text (no line end, no pause after it).
bool CheckKeyerDriver(std::int16_t remembered) {
  plat::Registers& r = DeviceCheckRegisters;
  r.setAh(plat::kKeyerMultiplexId);
  r.setAl(plat::kKeyerInstallationCheck);
  plat::CallKeyerDriver(r);
  if (r.al() == 0) {
    plat::Write(Message(msg::kNoKeyerDaemon));
    plat::WriteLn();
    Settings.device = remembered;
    return true;
  }
  r.setAh(plat::kKeyerMultiplexId);
  r.setAl(plat::kKeyerInformationText);
  plat::CallKeyerDriver(r);
  plat::Write(Message(msg::kKeyerSays));
  for (int i = 0; i < 256; ++i) {
    std::uint8_t ch = plat::FarByte(r.es, static_cast<std::uint16_t>(r.bx + i));
    if (ch == '$') return false;
    plat::WriteChar(ch);
  }
  plat::WriteLn();
  return true;
}

}  // namespace

void PointerPause(int ms) {
  if (ButtonsPressed() != 0) plat::Delay(ms);
}

void SetSpeed(int mode) {
  int cpm = Settings.cpm;
  if (mode == kAsk) {
    plat::Write(Message(msg::kSpeedPrompt));
    std::optional<std::int16_t> answer = ReadNumberOrCancel();
    if (!answer) return;  // Escape: the speed stays
    cpm = *answer;
    plat::WriteLn();
  } else {
    cpm = Stepped(cpm, mode, 5);
  }
  if (cpm > 250) {
    cpm = 250;
    Notice(msg::kMaximum, " 250 cpm.");
  } else if (cpm == 0) {
    cpm = DefaultSettings().cpm;
  } else if (cpm < 10) {
    cpm = 10;
    Notice(msg::kMinimum, " 10.");
  }
  Settings.cpm = Narrow(cpm);
  Settings.dotMs = DeriveDotMs(Settings.cpm);
  if (Settings.device == kModemController) SendControllerSpeed();
  PointerPause(200);
}

void SetTone(int mode) {
  int hz = Settings.toneHz;
  if (mode == kAsk) {
    plat::Write(Message(msg::kTonePrompt));
    std::optional<std::int16_t> answer = ReadNumberOrCancel();
    if (!answer) return;  // Escape: the tone stays, and no test tone
    if (*answer != 0) hz = *answer;
    plat::WriteLn();
  } else {
    hz = Stepped(hz, mode, 50);
    // Stepping down from 50 must not land on the default of 0.
    if (mode == kStepDown && hz == 0) hz = 1;
  }
  if (hz > 10000) {
    hz = 10000;
    Notice(msg::kMaximum, " 10000 Hz.");
  } else if (hz == 0) {
    hz = DefaultSettings().toneHz;
  } else if (hz < 50) {
    hz = 50;
    Notice(msg::kMinimum, " 50 Hz.");
  }
  Settings.toneHz = Narrow(hz);
  TestTone();
}

void SetSpacing(int mode) {
  int spacing = Settings.spacing;
  if (mode == kAsk) {
    plat::Write(Message(msg::kSpacingPrompt));
    std::optional<std::int16_t> answer = ReadNumberOrCancel();
    if (!answer) return;  // Escape: the spacing stays
    spacing = *answer;
    plat::WriteLn();
  } else {
    spacing = Stepped(spacing, mode, 1);
  }
  if (spacing > 30) {
    spacing = 30;
    Notice(msg::kMaximum, " 30 dots.");
  }
  if (spacing < 0) {
    spacing = 0;
    Notice(msg::kMinimum, " 0 dots.");
  }
  Settings.spacing = Narrow(spacing);
  PointerPause(200);
}

void TestTone() {
  plat::SpeakerOn(Settings.toneHz);
  plat::Delay(150);
  plat::SpeakerOff();
}

void SelectDevice(int mode) {
  const std::int16_t remembered = Settings.device;
  int device = Settings.device;
  if (mode == kAsk) {
    plat::Write(Message(msg::kDeviceList));
    plat::WriteLn();
    plat::Write(Message(msg::kDevicePrompt));
    std::optional<std::int16_t> answer = ReadNumberOrCancel();
    if (!answer) return;  // Escape: the device stays
    device = *answer;
    plat::WriteLn();
  } else {
    device = Stepped(device, mode, 1);
  }
  if (device < 1 || device > 6) device = 1;
  if (device == kSoundCardDac && ProbeSoundCard() != 0) device = kSpeaker;
  Settings.device = Narrow(device);
  if (device == kKeyerDriver && !CheckKeyerDriver(remembered)) return;
  PointerPause(250);
}

void SetPorts() {
  plat::Write(Message(msg::kPortsController));
  plat::WriteNumber(Settings.controllerCom);
  plat::Write(Message(msg::kPortsKeying));
  plat::WriteChar(static_cast<std::uint8_t>(KeyingComDigit(Settings.keyingPort)));
  plat::Write(Message(msg::kPortsDac));
  plat::Write(Settings.dacPort == 0x278 ? "2" : "1");
  plat::WriteLn();
  plat::WriteLn();

  // Escape at any of the three prompts leaves it and those after it.
  plat::Write(Message(msg::kDacPortPrompt));
  std::optional<std::int16_t> dac = ReadNumberOrCancel();
  if (!dac) return;
  if (*dac == 1) Settings.dacPort = 0x378;
  else if (*dac == 2) Settings.dacPort = 0x278;

  plat::Write(Message(msg::kKeyingPortPrompt));
  static constexpr std::uint16_t kKeyingPorts[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  std::optional<std::int16_t> keying = ReadNumberOrCancel();
  if (!keying) return;
  if (*keying >= 1 && *keying <= 4) Settings.keyingPort = kKeyingPorts[*keying - 1];

  plat::Write(Message(msg::kControllerPortPrompt));
  std::optional<std::int16_t> com = ReadNumberOrCancel();
  if (!com) return;
  if (*com >= 1 && *com <= 4) Settings.controllerCom = static_cast<std::uint8_t>(*com);
}

void TogglePaddle() {
  Settings.paddle = !Settings.paddle;
  plat::Write(Message(Settings.paddle ? msg::kPaddleOn : msg::kPaddleOff));
  plat::WriteLn();
}

void ToggleHiddenText() {
  Settings.hideText = !Settings.hideText;
  plat::Write(Settings.hideText ? "-" : "+");
}
