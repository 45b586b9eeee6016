// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's place: the lesson last taken with N on the result of a
// check, or the last check, whichever is later, with its speed and spacing,
// taken up again in a later session with one key (Alt-U, named at start-up
// when there is a place to take up) or with T on the progress screen.  The
// settings file is never written for it.
#pragma once
#include <string>
#include <string_view>

// The lesson last taken with N, kept beside the history.
inline constexpr const char* kPlaceFileName = "ZELTRAN.PLC";

struct LearnerPlace {
  bool known = false;
  int lesson = 0;   // 1..40, or 0 for a set that is not a lesson
  std::string set;  // the set, code page 437 (the lesson's own when lesson > 0)
  int cpm = 0;
  int spacing = 0;
  std::string date, time;  // YYYY-MM-DD and HH:MM, when it was taken or checked
};

std::string FormatPlace(const LearnerPlace& p);
// A place file back; not known when it is damaged or out of range.
LearnerPlace ParsePlace(std::string_view text);

// Writes the place file for a lesson just taken with N, at the speed and
// spacing in force; says so in the current pane when it cannot.
void NoteLessonTaken(int lesson);

// The later of the place file and the last check of the history (a tie
// goes to the place file: N is pressed after the check it follows).
LearnerPlace PlaceToTakeUp();

// "lesson 3 at 100 cpm (19.4 wpm), spacing 3".
std::string DescribePlace(const LearnerPlace& p);

// True when the settings already stand at the place.
bool AtPlace(const LearnerPlace& p);

// Sets the character set, speed and spacing of the place (in memory only).
void ApplyPlace(const LearnerPlace& p);

// The line that names the take-up key at start-up, or empty when there is
// nothing to take up.
std::string TakeUpOfferLine();

// Alt-U: takes up the place; the line that says what was taken up (or
// that there is nothing yet).
std::string TakeUpPlace();
