// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's screens beyond the copy check: progress over the history
// (Alt-P) and the learning options (Alt-O).
#pragma once
#include <cstdint>
#include <string>

// Alt-P: per character of the current set its accuracy over the recent
// checks, weakest first; accuracy and speed per day as block charts; and
// the last check's lesson, speed and spacing to take up again with T.
void ShowProgress();

// An option that a layer above keeps on the learning options screen, on a
// row of its own: its label and value as shown, and the extended key
// (scan code) that changes it.
struct ExtraOptionRow {
  std::string (*label)() = nullptr;
  std::string (*value)() = nullptr;
  std::uint8_t scan = 0;
  void (*change)() = nullptr;
};

// Alt-O: free drawing, runs of a chosen length, and the drill of weak
// characters, and the extra row when one is given; each change is saved in
// ZELTRAN.OPT at once.
void LearningOptionsScreen(const ExtraOptionRow* extra = nullptr);
