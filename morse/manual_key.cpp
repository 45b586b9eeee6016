#include "morse/manual_key.h"

#include "app/command_loop.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/gameport.h"
#include "settings/settings.h"

std::uint8_t GamePortButtons() { return static_cast<std::uint8_t>(plat::GamePortSwitches() & 0x0F); }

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
  if (GamePortButtons() == 10) HeldTone();
  if (GamePortButtons() == 6) HeldTone();
}
