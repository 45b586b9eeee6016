// SPDX-License-Identifier: GPL-3.0-or-later
// Alt-C: the learner types what they copied of the last run, replay or
// group file played; the copy is scored against what was sent, shown
// group by group, and added to the progress history.
#pragma once
#include <string>
#include <string_view>

#include "scoring/copy_score.h"
#include "scoring/lesson_advance.h"

// Alt-C at the prompt.
void CheckCopy();


// The rows of the result screen that show the groups: pairs of a sent row
// and a copy row, `cols` columns wide.  Each cell is a byte and how it is
// marked; groups are never split across rows.
struct MarkedCell {
  std::uint8_t ch = ' ';
  CopyMark mark = CopyMark::kCorrect;
  bool blank = true;  // a space between groups
};
struct MarkedRows {
  std::vector<MarkedCell> sent, copy;
};
std::vector<MarkedRows> LayOutGroups(const CopyScore& score, int cols);
