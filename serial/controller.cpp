// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/controller.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/morse_table.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/ports.h"
#include "serial/serial_port.h"

namespace {

// Drives a modem controller over the serial line: setting it up, leaving its other modes, setting
// its speed and pacing the text by its echo. The set-up commands do nothing unless the controller
// is the chosen device, and follow each command with a fixed wait that shows what came back.
// During a transmission AwaitControllerEcho waits for a character's echo instead, and SerialStalls
// carries a failed wait over to the next one until a new command clears it.
constexpr char kBreak[] = "\x03";
constexpr char kHostModeOff[] = "\x01OHON\x17";  // SOH, the command, ETB
constexpr char kKissReturn[] = "\xC0\xFF\xC0";   // FEND, return command, FEND
constexpr int kSlowestDotMs = 625;               // 10 cpm

bool OnController() { return Settings.device == kModemController; }

// A fresh chance for the line: each command starts without a stall.
void StartCommand() { SerialStalls = SerialStallNotes{}; }

void InitSequence() {
  SendControllerText("*");
  EchoReceived(2000);
  SendControllerText(kBreak);
  EchoReceived(50);
  SendControllerLine("mo");
  EchoReceived(500);
  SendControllerLine("eas on");
  EchoReceived(500);
}

std::string Shown(std::uint8_t ch) {
  if (ch == ' ') return "the space";
  if (ch > ' ' && ch < 0x7F) return std::string("\"") + static_cast<char>(ch) + "\"";
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", ch);
  return hex;
}

}  // namespace

void SendControllerText(std::string_view text) {
  for (char c : text) SerialWrite(static_cast<std::uint8_t>(c));
}

void SendControllerLine(std::string_view text) {
  SendControllerText(text);
  SerialWrite(0x0D);
}

// Waits the full time first, then shows what has arrived; bytes that come later stay for the next
// read.
void EchoReceived(std::uint16_t ms) {
  plat::Delay(ms);
  while (SerialAvailable()) plat::WriteChar(SerialRead());
}

void DrainReceived() {
  while (SerialAvailable()) SerialRead();
}

void ControllerInit() {
  if (!OnController()) return;
  StartCommand();
  InitSequence();
}

void ControllerReset() {
  if (!OnController()) return;
  StartCommand();
  SendControllerText(kBreak);
  EchoReceived(50);
  SendControllerLine("reset");
  EchoReceived(4000);
  // The set-up is sent again after the reset, once the controller has had four seconds to come
  // back.
  InitSequence();
}

void LeaveHostMode() {
  if (!OnController()) return;
  StartCommand();
  SendControllerText(kHostModeOff);
  EchoReceived(250);
}

void LeaveKissMode() {
  if (!OnController()) return;
  StartCommand();
  SendControllerText(std::string_view(kKissReturn, 3));
  EchoReceived(250);
}

void SendControllerSpeed() {
  if (!OnController()) return;
  StartCommand();
  SendControllerText(kBreak);
  EchoReceived(100);
  // Five characters count as one word, so 100 cpm is sent as 20; the division drops the remainder,
  // and 62 cpm gives 12.
  SendControllerLine("msp " + std::to_string(Settings.cpm / 5));
  EchoReceived(500);
}

void ControllerStartTransmission() {
  StartCommand();
  SendControllerLine("x");
  // Clears the replies waiting so far, so that they are less likely to be taken for the echo of a
  // character.
  DrainReceived();
}

void ControllerEndTransmission() {
  SendControllerText(kBreak);
  SendControllerLine("r");
  DrainReceived();
}

// Counts in dots: a dash 3, a dot 1, 1 between elements and 3 after the character. A character
// keyed -.- takes 3+1+1+1+3, with the gap 12 dots, or 720 ms at 60 ms a dot. One without a pattern
// takes 0.
int ControllerKeyingMs(std::uint8_t ch, int dotMs) {
  if (ch == ' ') return 7 * dotMs;
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch + 0x20);
  const char* elements = MorseTable(ch);
  if (!elements) return 0;
  int dots = 3;  // the gap after the character
  for (const char* p = elements; *p; ++p) dots += (*p == '-' ? 3 : 1) + (p[1] ? 1 : 0);
  return dots * dotMs;
}

// The first wait allows for the slowest speed plus a margin: for a space 7 x 625 = 4375 ms and
// kEchoMarginMs. After a stall the next waits last only the keying time at the set speed, so a
// silent controller does not hold up the whole text. An echo that does arrive brings the long wait
// back.
void AwaitControllerEcho(std::uint8_t echo) {
  if (!SerialState.portOpen) return;  // no controller to answer
  const bool stalled = SerialStalls.echo;
  const int limit = stalled ? ControllerKeyingMs(echo, std::max<int>(Settings.dotMs, 0))
                            : ControllerKeyingMs(echo, kSlowestDotMs) + kEchoMarginMs;
  const std::int64_t start = plat::MonotonicMs();
  for (;;) {
    while (SerialAvailable()) {
      // Other bytes read on the way are dropped.
      if (SerialRead() == echo) {
        SerialStalls.echo = false;
        return;
      }
    }
    const bool escape = EscapeKeyWaiting();
    const std::int64_t left = limit - (plat::MonotonicMs() - start);
    if (escape || left <= 0) {
      // Only the first failed wait gives a notice; those after it pass silently.
      if (!stalled)
        SerialNotice(escape ? std::string("Echo wait abandoned; going on without it.")
                            : "No echo of " + Shown(echo) + " from the controller; going on.");
      SerialStalls.echo = true;
      return;
    }
    // Sleeps in steps of at most kEchoWaitStepMs, so that Esc and new bytes are looked at between
    // them.
    plat::Halt(static_cast<int>(std::min<std::int64_t>(left, kEchoWaitStepMs)));
  }
}
