// SPDX-License-Identifier: GPL-3.0-or-later
#include "coach/coach_report.h"

#include <cmath>
#include <cstdio>

#include "coach/coach_texts.h"

// Turns a finished SendingReport into display lines without printing anything, so the command line
// and the screen can share the wording. DescribeSending fills three lists, sending each error and
// verdict through a switch that picks its text and the numbers through Decimals, which rounds to
// fixed places. A report with nothing keyed yields a single line among the figures and no more.
std::string Decimals(double v, int places) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

namespace {

// Takes a fraction: 0.07 becomes "7".
std::string Percent(double cv) { return Decimals(100 * cv, 0); }

// A count of zero means there is no mean or spread to show, so the other text replaces the line.
std::string GapLine(const IntervalFigure& f, CoachText line, CoachText none) {
  return f.count == 0 ? Text(none) : Text(line, {Decimals(f.mean, 2), Percent(f.cv)});
}

// The arguments in braces fill the text by position, so their order has to agree with the wording
// of each CoachText. Three kinds of gap error share one sentence because all of them name the
// characters on both sides.
std::string ErrorLine(const SendingError& e) {
  const std::string dots = Decimals(e.dots, 1);
  switch (e.kind) {
    case SendingError::Kind::kGapSplit: return Text(CoachText::kGapInside, {dots, e.meant, e.read});
    case SendingError::Kind::kGapJoined:
    case SendingError::Kind::kWordGapShort:
    case SendingError::Kind::kWordGapLong: return Text(CoachText::kGapBetween, {dots, e.meant, e.next, e.read});
    case SendingError::Kind::kDotReadAsDash: return Text(CoachText::kDotInside, {dots, e.meant, e.read});
    case SendingError::Kind::kDashReadAsDot: return Text(CoachText::kDashInside, {dots, e.meant, e.read});
    case SendingError::Kind::kElementsWrong: return Text(CoachText::kKeyedAs, {e.meant, e.keyed, e.read});
    case SendingError::Kind::kNotKeyed: return Text(CoachText::kNotKeyed, {e.meant});
    case SendingError::Kind::kExtraKeyed: return Text(CoachText::kExtraKeyed, {e.read});
  }
  return {};
}

CoachText VerdictText(Verdict v) {
  switch (v) {
    case Verdict::kGood: return CoachText::kGood;
    case Verdict::kDashesHeavy: return CoachText::kDashesHeavy;
    case Verdict::kDotsClipped: return CoachText::kDotsClipped;
    case Verdict::kDashesLight: return CoachText::kDashesLight;
    case Verdict::kDotsHeavy: return CoachText::kDotsHeavy;
    case Verdict::kElementGapsShort: return CoachText::kElementGapsShort;
    case Verdict::kElementGapsLong: return CoachText::kElementGapsLong;
    case Verdict::kCharacterGapsShort: return CoachText::kCharacterGapsShort;
    case Verdict::kCharacterGapsLong: return CoachText::kCharacterGapsLong;
    case Verdict::kWordGapsShort: return CoachText::kWordGapsShort;
    case Verdict::kWordGapsLong: return CoachText::kWordGapsLong;
    case Verdict::kUneven: return CoachText::kUneven;
  }
  return CoachText::kGood;
}

}  // namespace

CoachLines DescribeSending(const SendingReport& r) {
  CoachLines out;
  // Returning here also keeps the division by dotMs below away from a report that has no keying.
  if (!r.keyed) {
    out.figures.push_back(Text(CoachText::kNothingKeyed));
    return out;
  }
  if (r.tooLongToAlign) out.errors.push_back(Text(CoachText::kTooLongToAlign));
  for (const SendingError& e : r.errors) out.errors.push_back(ErrorLine(e));
  // The program's own speed measure: cpm is 6250 over the dot length.
  out.figures.push_back(Text(CoachText::kSpeed, {Decimals(r.wpm, 1), Decimals(6250.0 / r.dotMs, 0)}));
  // A ratio of zero or less stands for no ratio to report.
  out.figures.push_back(r.dashDotRatio > 0 ? Text(CoachText::kRatio, {Decimals(r.dashDotRatio, 2)})
                                           : Text(CoachText::kNoRatio));
  out.figures.push_back(GapLine(r.elementGap, CoachText::kElementGap, CoachText::kNoElementGap));
  out.figures.push_back(GapLine(r.characterGap, CoachText::kCharacterGap, CoachText::kNoCharacterGap));
  out.figures.push_back(GapLine(r.wordGap, CoachText::kWordGap, CoachText::kNoWordGap));
  // The score has to stay the last figure: the coach's screen picks out the last line of this list
  // in a brighter colour.
  out.figures.push_back(Text(CoachText::kScore, {std::to_string(r.score), std::to_string(r.accuracy), std::to_string(r.timing)}));
  for (Verdict v : r.verdicts) out.verdicts.push_back(Text(VerdictText(v)));
  return out;
}
