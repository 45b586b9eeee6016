// SPDX-License-Identifier: GPL-3.0-or-later
// Alt-B: the callsign run.  Fifty calls, one at a time, each sent without
// its echo; the learner types what was heard.  The speed follows the
// learner and every call scores by its length and speed (the rules are in
// callsign_score.h); the result lists every call, is added to the progress
// history, and charts the best score and top speed of each day.
#pragma once
#include <string>
#include <vector>

#include "scoring/history.h"

struct CallAttempt {
  std::string sent;   // the call, in capitals
  std::string typed;  // as the learner typed it
  int cpm = 0;        // the speed it was sent at
  bool repeated = false;
  bool right = false;
  int points = 0;
};

void CallsignRun();

// The callsign runs of the history, day by day: each day's best score and
// top speed, oldest first.
struct CallDay {
  std::string date;
  int runs = 0;
  int bestScore = 0;
  int topCpm = 0;
};
std::vector<CallDay> CallDays(const std::vector<CheckRecord>& records);
