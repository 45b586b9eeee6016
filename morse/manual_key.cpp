// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/manual_key.h"

#include "core/learning_options.h"
#include "core/output_device.h"
#include "core/settings.h"
#include "morse/key_tone.h"
#include "morse/keyer.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/gameport.h"
#include "platform/host.h"
#include "platform/ports.h"
#include "platform/sound.h"
#include "screen/time_of_day.h"

std::uint8_t GamePortButtons() { return static_cast<std::uint8_t>(plat::GamePortSwitches() & 0x0F); }

namespace {
void WaitForKeyRelease() {
  while (GamePortButtons() != 15) plat::WaitInput(-1);
}
}  // namespace

void HeldTone() {
  NoteKeyEdge(plat::MonotonicMs(), true);
  KeyToneOn();
  WaitForKeyRelease();
  KeyToneOff();
  NoteKeyEdge(plat::MonotonicMs(), false);
}

namespace {

// The paddle as it has always keyed: one element a poll.  The element's
// edges are kept for the coach at their exact lengths from its start.
void PaddleElement(int dots) {
  const bool timed = Settings.device != kModemController && Settings.device != kKeyerDriver;
  const std::int64_t start = plat::MonotonicMs();
  if (timed) NoteKeyEdge(start, true);
  if (dots == 3) SendDash();
  else SendDot();
  if (timed) NoteKeyEdge(start + static_cast<std::int64_t>(dots) * Settings.dotMs, false);
}

}  // namespace

void PollManualKey() {
  if (GamePortButtons() == 15) return;
  IdleStamp = SecondsSinceMidnight(LastTimeOfDay);
  if (Settings.paddle && LearningOptions.keyer != KeyerMode::kOff) {
    // The keyer takes both paddles, alone or squeezed, until both are open
    // and nothing is remembered; the other patterns act as before.
    const std::uint8_t s = GamePortButtons();
    if (s == 14 || s == 13 || s == 12) RunKeyer(LearningOptions.keyer);
    else if (s == 10 || s == 6) HeldTone();
    return;
  }
  if (GamePortButtons() == 14) {
    if (Settings.paddle) PaddleElement(3);
    else HeldTone();
  }
  if (GamePortButtons() == 13) {
    if (Settings.paddle) PaddleElement(1);
    else HeldTone();
  }
  if (GamePortButtons() == 10) HeldTone();
  if (GamePortButtons() == 6) HeldTone();
}
