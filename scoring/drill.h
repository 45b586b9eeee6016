// SPDX-License-Identifier: GPL-3.0-or-later
// Drilling weak characters: how much more often a character is drawn,
// from what the recent checks in the history show of it.
#pragma once
#include <array>
#include <vector>

#include "scoring/history.h"

// How many of the most recent checks the drill and the progress screen
// look at.
inline constexpr std::size_t kRecentChecks = 20;

// The draw weight of each byte from its tallies: 4 + 16e, e the share of
// its recent sendings copied wrong, counted as if one more had been right
// and one more wrong (so a character never checked has e = 1/2).  A
// character always right weighs about 4, one never seen 12, one always
// wrong about 20: a weak character comes up to five times as often.
std::array<int, 256> DrillWeightsFrom(const std::vector<CharTally>& tallies);

// The most recent checks of the history in the working folder.
std::vector<CheckRecord> RecentChecks();

// Sets the drill weights of the group draw from the history in the working
// folder.
void PrepareDrill();
