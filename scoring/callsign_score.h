// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the callsign run: how the speed follows the learner and
// what each call is worth.
//
// Speed: a call copied right makes the next one 5 cpm (about one wpm)
// faster, a call missed makes it 10 cpm slower, so that the speed settles
// where about two calls in three are copied right; a call heard again is
// not made faster when right.  The speed stays within 10..250 cpm.
//
// Points: a call copied right scores its characters (the '/' of an ending
// not counted) times the speed in cpm, over ten: DL3XY at 100 cpm is 50,
// at 200 cpm 100; JA1ABC/QRP at 100 cpm 90.  Heard again, half of that
// (rounded down); a miss scores nothing.
#pragma once
#include <string>
#include <string_view>

inline constexpr int kCallsPerRun = 50;
inline constexpr int kCallStepUpCpm = 5;
inline constexpr int kCallStepDownCpm = 10;

// The speed of the next call after one sent at cpm.
int NextCallCpm(int cpm, bool right, bool repeated);

// What a call is worth.
int CallPoints(std::string_view call, int cpm, bool right, bool repeated);

// True when the typed text is the call: the same characters, letters in
// either case, blanks around it not counted.
bool CallCopiedRight(std::string_view call, std::string_view typed);
