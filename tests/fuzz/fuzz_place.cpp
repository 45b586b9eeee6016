// SPDX-License-Identifier: GPL-3.0-or-later
// A place file of any bytes (ZELTRAN.PLC): refused, or read as a lesson
// with a speed and spacing in range that is written back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scoring/learner_place.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LearnerPlace p = ParsePlace(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!p.known) return 0;
  if (p.lesson < 1 || p.lesson > 40 || p.cpm < 10 || p.cpm > 250 || p.spacing < 0 || p.spacing > 30) std::abort();
  if (p.set.size() != static_cast<std::size_t>(p.lesson)) std::abort();
  LearnerPlace again = ParsePlace(FormatPlace(p));
  if (!again.known || FormatPlace(again) != FormatPlace(p)) std::abort();
  return 0;
}
