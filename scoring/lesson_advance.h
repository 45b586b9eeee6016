// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a check takes the learner on to the next lesson: only a run of
// random groups drawn from the lesson's own set counts, at 90 % or better,
// and only once the lesson's newest character has itself been copied at
// 90 % or better over enough of its sendings to mean it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scoring/copy_score.h"
#include "scoring/history.h"
#include "training/sent_text.h"

// Accuracy of the check, and of the newest character, from which the next
// lesson is offered.
inline constexpr int kMasteredPercent = 90;

// Sendings of the newest character that the verdict on it needs.  With 20,
// a learner who really copies it 70 % of the time reaches 18 of 20 by luck
// about once in 30 checks (80 %: one in five); with 10 it would be one in
// seven (80 %: two in five).  A run at a high lesson sends each character
// only a few times, so the sendings are gathered, newest first, from the
// earlier checks of the same lesson's random groups as well.
inline constexpr int kNewCharacterSendings = 20;

enum class LessonHold : std::uint8_t {
  kNone,       // the next lesson is offered
  kNoLesson,   // no lesson in view (another set, or the last lesson): nothing to say
  kNotGroups,  // a file or text, or groups of another set
  kAccuracy,   // the check is below 90 %
  kTooFew,     // the newest character not yet sent often enough
  kNewWeak,    // the newest character below 90 %
};

struct LessonVerdict {
  LessonHold hold = LessonHold::kNoLesson;
  int lesson = 0;             // the lesson in view
  std::uint8_t newest = 0;    // its newest character
  std::int64_t newestSent = 0;  // its sendings counted, this check's and earlier ones
  std::int64_t newestCorrect = 0;
};

// The lesson the character set is, when it is the first N characters of
// the lesson order (1..40); 0 otherwise.
int LessonOfSet(std::string_view set);

// The lesson a check stands for: that of the set the groups were drawn
// from, and none for a file, a text, or groups of a set not known.
int LessonOfCheck(SentMaterial material, std::string_view groupSet);

// The verdict on a check of `material` scored `score`, with `currentSet`
// the set chosen now and `earlier` the history before this check, oldest
// first.
LessonVerdict JudgeLesson(const CopyScore& score, SentMaterial material, std::string_view groupSet,
                          std::string_view currentSet, const std::vector<CheckRecord>& earlier);

// The one line that says what holds the lesson back; empty when nothing does
// or no lesson is in view.
std::string HoldLine(const LessonVerdict& v, int accuracy);

// "groups", "file" or "text", as the history keeps it.
const char* MaterialName(SentMaterial m);
