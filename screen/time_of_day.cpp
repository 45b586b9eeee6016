// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/time_of_day.h"

#include "platform/host.h"

// Reads the clock, keeps the last reading in LastTimeOfDay and turns a reading into seconds for
// timing the idle wait.
std::uint32_t IdleStamp = 0;
TimeOfDayReading LastTimeOfDay;

// 01:02:03 gives 3723. Hundredths are dropped, and the count starts again from 0 at midnight.
std::uint32_t SecondsSinceMidnight(const TimeOfDayReading& t) {
  return static_cast<std::uint32_t>(t.hours) * 3600u + static_cast<std::uint32_t>(t.minutes) * 60u +
         t.seconds;
}

TimeOfDayReading ReadTimeOfDay() {
  int h, m, s, hs;
  plat::TimeOfDay(h, m, s, hs);
  LastTimeOfDay = TimeOfDayReading{static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(m),
                                   static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(hs)};
  return LastTimeOfDay;
}
