// SPDX-License-Identifier: GPL-3.0-or-later
// Made-up QSOs for copying practice: two stations' overs in the order
// operators keep (the calls, the report, the name, the place, the rig,
// the weather, 73), with names, places, rigs and weather drawn from small
// tables so that no two sound alike.
#pragma once
#include <string>
#include <string_view>

// One QSO of five overs, one over a line, in lower case (calls in
// capitals), from the program's one generator.
std::string DrawQso();

// The same, keeping only the words made of characters of the set; the
// calls are drawn within the set (left out when it has none).
std::string DrawQsoWithin(std::string_view set);
