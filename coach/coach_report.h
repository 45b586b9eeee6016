// SPDX-License-Identifier: GPL-3.0-or-later
// The sending check told in lines, the same on the coach's screen and from
// the command line: what was asked and read, each error, the figures one
// per line, the score and the verdicts.
#pragma once
#include <string>
#include <vector>

#include "scoring/sending_check.h"

struct CoachLines {
  std::vector<std::string> errors;
  std::vector<std::string> figures;  // speed, ratio, three gaps, score
  std::vector<std::string> verdicts;
};

CoachLines DescribeSending(const SendingReport& r);

// A number with two decimals ("3.02"), one ("19.2"), none ("7").
std::string Decimals(double v, int places);
