// SPDX-License-Identifier: GPL-3.0-or-later
// The page of band conditions, reached from the learning options (Alt-O,
// F5): a named preset with one key, or each part set on its own; kept in
// ZELTRAN.OPT with the other learning options.
#pragma once
#include <string>

#include "platform/audio/band_conditions.h"

void BandConditionsPage();

// The learner's name of the conditions: a preset's, or "set by hand".
std::string BandConditionsLabel(const audio::BandConditions& c);
