// SPDX-License-Identifier: GPL-3.0-or-later
// The time of day as the prompt's wait reads it, and the idle stamp from
// which the idle screen's timeout is counted.
#pragma once
#include <cstdint>

// Seconds since midnight at which the current wait at the prompt began.
extern std::uint32_t IdleStamp;
constexpr std::uint32_t IdleTimeout = 45;

// The time of day last read by the wait.
struct TimeOfDayReading {
  std::uint16_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
extern TimeOfDayReading LastTimeOfDay;

std::uint32_t SecondsSinceMidnight(const TimeOfDayReading& t);
TimeOfDayReading ReadTimeOfDay();
