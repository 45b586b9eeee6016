/*
 * Turns closed contacts on the game port into sound or keying. The poll picks an action from the
 * exact pattern of the low four switch bits, 15 meaning all open. A held tone blocks until every
 * contact is open again, while a paddle element runs its own fixed length.
 */
#include "morse/manual_key.h"

#include "core/output_device.h"
#include "core/settings.h"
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
  switch (Settings.device) {
    case kParallelDac:
    case kSoundCardDac:
      plat::SineOn(Settings.toneHz);
      WaitForKeyRelease();
      plat::SineOff();
      if (Settings.device == kParallelDac) plat::PortOut(Settings.dacPort, SineTable[13]);
      break;
    case kKeyingLines:
      SetDtr(true);
      WaitForKeyRelease();
      SetDtr(false);
      break;
    default:
      plat::SpeakerOn(Settings.toneHz);
      WaitForKeyRelease();
      plat::SpeakerOff();
      break;
  }
}

void PollManualKey() {
  if (GamePortButtons() == 15) return;
  IdleStamp = SecondsSinceMidnight(LastTimeOfDay);
  if (GamePortButtons() == 14) {
    if (Settings.paddle) SendDash();
    else HeldTone();
  }
  if (GamePortButtons() == 13) {
    if (Settings.paddle) SendDot();
    else HeldTone();
  }
  // 10 is bits 0 and 2 closed, 6 is bits 0 and 3; both hold the tone whatever the paddle setting.
  if (GamePortButtons() == 10) HeldTone();
  if (GamePortButtons() == 6) HeldTone();
}
