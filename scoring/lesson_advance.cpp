// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/lesson_advance.h"

#include "core/settings.h"
#include "training/charset_menu.h"
#include "scoring/path_texts.h"

// Decides whether a check opens the next lesson, and words the reason when it does not. Lesson N
// is the first N characters of the lesson order, so a set's length is also its lesson number.
// JudgeLesson puts its tests in a fixed order and stops at the first that fails, leaving later
// fields at zero; HoldLine then uses only the fields its case has filled.
int LessonOfSet(std::string_view set) {
  if (set.empty() || set.size() > LessonOrder.size()) return 0;
  return LessonOrder.substr(0, set.size()) == set ? static_cast<int>(set.size()) : 0;
}

int LessonOfCheck(SentMaterial material, std::string_view groupSet) {
  return material == SentMaterial::kGroups ? LessonOfSet(groupSet) : 0;
}

LessonVerdict JudgeLesson(const CopyScore& score, SentMaterial material, std::string_view groupSet,
                          std::string_view currentSet, const std::vector<CheckRecord>& earlier) {
  LessonVerdict v;
  int checked = LessonOfCheck(material, groupSet);
  // A check that stands for no lesson still gets the chosen set's lesson, only so that the held
  // line can name it.
  v.lesson = checked > 0 ? checked : LessonOfSet(currentSet);
  const int last = static_cast<int>(LessonOrder.size());
  // The last lesson has no next one. Past this test the index below is in range: lesson 3 has its
  // newest character at index 2.
  if (v.lesson <= 0 || v.lesson >= last) {
    v.hold = LessonHold::kNoLesson;
    return v;
  }
  v.newest = static_cast<std::uint8_t>(LessonOrder[static_cast<std::size_t>(v.lesson - 1)]);
  if (checked == 0) {
    v.hold = LessonHold::kNotGroups;
    return v;
  }
  if (AccuracyPercent(score) < kMasteredPercent) {
    v.hold = LessonHold::kAccuracy;
    return v;
  }
  v.newestSent = score.sentOf[v.newest];
  v.newestCorrect = score.correctOf[v.newest];
  // The count is tested between records and each is added whole: 8 now, then 9 and 7 make 24, and
  // older checks no longer weigh.
  for (auto r = earlier.rbegin(); r != earlier.rend() && v.newestSent < kNewCharacterSendings; ++r) {
    if (r->lesson != v.lesson || r->material != "groups") continue;
    for (const CharTally& t : r->chars) {
      if (t.ch != v.newest) continue;
      v.newestSent += t.sent;
      v.newestCorrect += t.correct;
    }
  }
  // Multiplied out to avoid rounding: 18 of 20 passes (1800 against 1800), 21 of 24 is held (2100
  // against 2160).
  if (v.newestSent < kNewCharacterSendings) {
    v.hold = LessonHold::kTooFew;
  } else if (100 * v.newestCorrect < kMasteredPercent * v.newestSent) {
    v.hold = LessonHold::kNewWeak;
  } else {
    v.hold = LessonHold::kNone;
  }
  return v;
}

std::string HoldLine(const LessonVerdict& v, int accuracy) {
  std::string lesson = std::to_string(v.lesson), ch(1, static_cast<char>(v.newest));
  switch (v.hold) {
    case LessonHold::kNone:
    case LessonHold::kNoLesson: return {};
    case LessonHold::kNotGroups: return Text(PathText::kHeldNotGroups, {lesson});
    case LessonHold::kAccuracy: return Text(PathText::kHeldAccuracy, {lesson, std::to_string(accuracy)});
    case LessonHold::kTooFew:
      return Text(PathText::kHeldTooFew,
                  {lesson, ch, std::to_string(kNewCharacterSendings), std::to_string(v.newestSent)});
    case LessonHold::kNewWeak: {
      // Rounded half up: 21 of 24 gives 4224 / 48 = 88. This case is reached only with enough
      // sendings, so the divisor is not zero.
      int pct = static_cast<int>((200LL * v.newestCorrect + v.newestSent) / (2LL * v.newestSent));
      return Text(PathText::kHeldNewWeak, {lesson, ch, std::to_string(v.newestCorrect),
                                           std::to_string(v.newestSent), std::to_string(pct)});
    }
  }
  return {};
}

// JudgeLesson looks for "groups" in earlier records; with another word here, new checks would not
// count towards later ones.
const char* MaterialName(SentMaterial m) {
  switch (m) {
    case SentMaterial::kGroups: return "groups";
    case SentMaterial::kFile: return "file";
    case SentMaterial::kText: return "text";
  }
  return "text";
}
