// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/callsign_run.h"

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "morse/sender.h"
#include "morse/timing.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "scoring/callsign_score.h"
#include "scoring/check_copy.h"
#include "scoring/copy_score.h"
#include "scoring/copy_texts.h"
#include "scoring/texts.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/callsigns.h"

namespace {

// CallsignRun draws a call, sends it, reads the answer, scores it and sets the speed of the next,
// until the run is full or Escape ends it. The attempts are then tallied into one record, which is
// offered to the history before ShowResult reads that file back for its best values and its chart.
// The speed in Settings is shared state: SendCall overwrites it for each call, and CallsignRun
// puts the learner's own back before it makes the record.
constexpr std::size_t kLongestTyped = 20;
constexpr int kListTop = 5;
constexpr int kListRows = 17;  // three columns of 17: the 50 calls of a run
// The third column starts at 54 and its repeat mark stands at 79, so a wider column would push the
// mark off an 80-column row.
constexpr int kColumnWidth = 26;
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalf = 0xDC;
// The columns to the left are kept for the number at the top of each scale.
constexpr int kChartLeft = 7;

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A speed in wpm; a top speed of 0 (no call copied right) is 0 wpm.
std::string WpmOf(int cpm) {
  // 10 cpm is the lowest speed NextCallCpm gives, so anything below it means no speed at all and
  // never reaches DeriveDotMs.
  return cpm < 10 ? OneDecimal(0) : OneDecimal(CharacterWpmOf(DeriveDotMs(static_cast<std::int16_t>(cpm))));
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Trimmed(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

void Say(const std::string& text) {
  plat::Write(text);
  plat::WriteLn();
}

// The call at a speed, keyed with the timing in force (the learning
// options' standard timing and effective speed included).
void SendCall(const std::string& call, int cpm) {
  // Both values are left changed on return; the caller has to restore them.
  Settings.cpm = static_cast<std::int16_t>(cpm);
  Settings.dotMs = DeriveDotMs(Settings.cpm);
  BeginTransmission();
  for (char c : Lower(call)) SendMorse(static_cast<std::uint8_t>(c));
  EndTransmission();
}

// The characters of the run's calls, tallied as a check tallies them.
CopyScore TallyOf(const std::vector<CallAttempt>& calls) {
  CopyScore sum;
  for (const CallAttempt& a : calls) {
    // Each call is scored as a text of its own, so a slip in one cannot shift the alignment of the
    // next. Both sides are put in lower case, so capitals are no error and a letter is tallied
    // under one byte. Only counts are summed: the groups of sum stay empty, and the record's word
    // counts come from the calls instead.
    CopyScore s = ScoreCopy(Lower(a.sent) + " ", Lower(a.typed));
    sum.sent += s.sent;
    sum.correct += s.correct;
    sum.wrong += s.wrong;
    sum.missed += s.missed;
    sum.extra += s.extra;
    for (std::size_t b = 0; b < 256; ++b) {
      sum.sentOf[b] += s.sentOf[b];
      sum.correctOf[b] += s.correctOf[b];
    }
  }
  return sum;
}

// Mode 7 is the monochrome text mode, which has no red, so a miss is shown there in reverse video.
std::uint8_t WrongAttr() { return plat::VideoMode() == 7 ? 0x70 : 0x4F; }

void DrawList(const std::vector<CallAttempt>& calls) {
  for (int c = 0; c < 3; ++c) TextAt(2 + c * kColumnWidth, kListTop - 1, Text(CopyText::kCallResultHead), 0x0F);
  for (std::size_t k = 0; k < calls.size() && k < 3 * kListRows; ++k) {
    const CallAttempt& a = calls[k];
    // The list runs down before it runs across: call index 20 is 20 / 17 = 1 and 20 % 17 = 3,
    // which puts it at column 28, row 8.
    const int col = 2 + static_cast<int>(k / kListRows) * kColumnWidth;
    const int row = kListTop + static_cast<int>(k % kListRows);
    char speed[8];
    std::snprintf(speed, sizeof speed, "%3d", a.cpm);
    // Ten characters end just short of the typed text at col + 11, and the cut there keeps the
    // speed at col + 22 clear. Only the display is cut, not the attempt.
    TextAt(col, row, a.sent.substr(0, 10));
    TextAt(col + 11, row, a.typed.substr(0, 10), a.right ? 0x0A : WrongAttr());
    TextAt(col + 22, row, speed);
    if (a.repeated) PutAt(col + 25, row, '*');
  }
}

void Chart(int top, int rows, const std::vector<double>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    // A value from 0 to 1 becomes a height in half cells, rounded: 0.6 over 6 rows is 7.2, so 7
    // steps, drawn upwards as three full blocks and a lower half. A value of 0 draws nothing.
    int steps = static_cast<int>(values[k] * 2 * rows + 0.5);
    const int col = kChartLeft + static_cast<int>(k);
    for (int r = 0; r < rows && steps > 0; ++r, steps -= 2) PutAt(col, top + rows - 1 - r, steps >= 2 ? kFullBlock : kLowerHalf);
  }
}

void DrawChart(const std::vector<CallDay>& all) {
  if (all.empty()) {
    TextAt(2, 4, Text(CopyText::kCallChartNone, {kHistoryFile}));
    return;
  }
  const std::size_t most = static_cast<std::size_t>(plat::kScreenCols - kChartLeft);
  // One day takes one column, so only the latest days that fit are kept. Both scales are taken
  // from these alone, and the best score here can be lower than the one on the result page, which
  // looks at every day.
  std::vector<CallDay> days(all.end() - static_cast<long>(std::min(all.size(), most)), all.end());
  int bestScore = 0, topCpm = 0;
  for (const CallDay& d : days) bestScore = std::max(bestScore, d.bestScore), topCpm = std::max(topCpm, d.topCpm);
  std::vector<double> scores, speeds;
  for (const CallDay& d : days) {
    // With no score on any day the columns stay empty; the test keeps the division from a zero.
    scores.push_back(bestScore > 0 ? static_cast<double>(d.bestScore) / bestScore : 0);
    speeds.push_back(topCpm > 0 ? static_cast<double>(d.topCpm) / topCpm : 0);
  }
  TextAt(2, 3, Text(CopyText::kCallChartTitle, {std::to_string(days.size())}), 0x0F);
  TextAt(2, 5, Text(CopyText::kCallChartScore, {std::to_string(bestScore)}));
  TextAt(1, 6, std::to_string(bestScore));
  Chart(6, 6, scores);
  TextAt(2, 13, Text(CopyText::kCallChartSpeed, {std::to_string(topCpm)}));
  TextAt(1, 14, std::to_string(topCpm));
  Chart(14, 6, speeds);
  TextAt(2, 21, Text(LearnText::kFromTo, {days.front().date, days.back().date}));
}

void ShowResult(const std::vector<CallAttempt>& calls, const CheckRecord& record, const std::string& saved) {
  // The file is read once, before the loop, so turning between list and chart works on the same
  // days.
  const HistoryRead h = ReadHistory(kHistoryFile);
  const std::vector<CallDay> days = CallDays(h.records);
  int right = 0;
  for (const CallAttempt& a : calls) right += a.right ? 1 : 0;
  bool chart = false;
  HidePointer();
  SaveScreen();
  for (;;) {
    plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(0x07);
    plat::ClrScr();
    TextAt(2, 1, Text(CopyText::kCallResultTitle), 0x0F);
    if (chart) {
      DrawChart(days);
    } else {
      TextAt(2, 2, Text(CopyText::kCallResultSummary, {std::to_string(record.score), std::to_string(right),
                                                       std::to_string(calls.size()), std::to_string(record.topCpm),
                                                       WpmOf(record.topCpm)}));
      int best = 0, top = 0, runs = 0;
      for (const CallDay& d : days) best = std::max(best, d.bestScore), top = std::max(top, d.topCpm), runs += d.runs;
      // With no callsign run in what was read, there is no best to name and the row stays blank.
      if (runs > 0)
        TextAt(2, 3, Text(CopyText::kCallResultBest, {std::to_string(best), std::to_string(top), WpmOf(top),
                                                      std::to_string(runs), kHistoryFile}));
      DrawList(calls);
      TextAt(2, 23, saved);
    }
    TextAt(1, plat::kScreenRows, " ", 0x70);
    TextAt(2, plat::kScreenRows, Text(chart ? CopyText::kCallChartKeys : CopyText::kCallResultKeys), 0x70);
    plat::BiosSetCursor(plat::kScreenRows, 0);
    const std::uint8_t ch = plat::ReadKey();
    const std::uint8_t code = ch == 0 ? plat::ReadKey() : 0;
    // PgDn shows the chart and PgUp the list; the key for the view already shown just draws it
    // again. Any other key leaves.
    if (code == scan::kPgDn || code == scan::kPgUp) {
      chart = code == scan::kPgDn;
      continue;
    }
    break;
  }
  plat::FlushKeys();
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ShowPointer();
}

}  // namespace

std::vector<CallDay> CallDays(const std::vector<CheckRecord>& records) {
  std::vector<CallDay> days;
  for (const CheckRecord& r : records) {
    if (r.material != "calls") continue;
    // Only the last day is compared, so the records must come in order of date: a date that
    // returns after another would open a second entry. The oldest-first order of the result is
    // that of the records.
    if (days.empty() || days.back().date != r.date) days.push_back(CallDay{r.date});
    CallDay& d = days.back();
    ++d.runs;
    d.bestScore = std::max(d.bestScore, r.score);
    d.topCpm = std::max(d.topCpm, r.topCpm);
  }
  return days;
}

void CallsignRun() {
  const std::string set = Settings.characterSet;
  EnterCommandPane();
  // A trial draw, thrown away: an empty call means that the set allows none, and the run ends
  // before any setting is touched.
  if (DrawCallsignWithin(set).empty()) {
    plat::WriteLn();
    Say(Text(CopyText::kNoCallsInSet));
    return;
  }
  const std::int16_t savedCpm = Settings.cpm, savedDot = Settings.dotMs;
  // Taken before SendCall changes the speed, so that the record's effective speed is that of the
  // learner's own settings.
  const MorseTiming timing = CurrentTiming();
  EnterSendPane();
  plat::ClrScr();
  Say(Text(CopyText::kCallRunTitle, {std::to_string(kCallsPerRun)}));
  Say(Text(CopyText::kCallRunHow));
  std::vector<CallAttempt> calls;
  int cpm = Settings.cpm, score = 0;
  for (int n = 1; n <= kCallsPerRun; ++n) {
    CallAttempt a;
    a.sent = DrawCallsignWithin(set);
    // Kept with the attempt because cpm has moved on by the time the list and the top speed are
    // made.
    a.cpm = cpm;
    plat::WriteLn();
    Say(Text(CopyText::kCallRunStatus,
             {std::to_string(n), std::to_string(kCallsPerRun), std::to_string(cpm), WpmOf(cpm), std::to_string(score)}));
    // Keys pressed before this call are dropped, so that they cannot become its answer.
    plat::FlushKeys();
    SendCall(a.sent, cpm);
    plat::Write(Text(CopyText::kCallPrompt));
    std::optional<std::string> typed = plat::ReadLineOrCancel(kLongestTyped);
    // An empty line asks for the call again, once only. A second empty line is taken as the answer
    // and counts as a miss.
    if (typed && Trimmed(*typed).empty()) {
      a.repeated = true;
      Say(Text(CopyText::kCallRepeated));
      SendCall(a.sent, cpm);
      plat::Write(Text(CopyText::kCallPrompt));
      typed = plat::ReadLineOrCancel(kLongestTyped);
    }
    if (!typed) break;  // Escape ends the run; the call is not counted
    a.typed = Upper(Trimmed(*typed));
    a.right = CallCopiedRight(a.sent, a.typed);
    // The points use the speed the call was sent at, so they are worked out before cpm changes.
    // DL3XY right at 100 cpm gives 50 points and 105 cpm next; heard again, it gives 25 and stays
    // at 100.
    a.points = CallPoints(a.sent, cpm, a.right, a.repeated);
    score += a.points;
    cpm = NextCallCpm(cpm, a.right, a.repeated);
    Say(a.right ? Text(CopyText::kCallRight, {std::to_string(a.points), std::to_string(cpm)})
                : Text(CopyText::kCallWrong, {a.sent, std::to_string(cpm)}));
    calls.push_back(a);
  }
  // Restored ahead of the return for an empty run, so that Escape at the first call also leaves
  // the speed as it was.
  Settings.cpm = savedCpm;
  Settings.dotMs = savedDot;
  EnterCommandPane();
  if (calls.empty()) return;

  CheckRecord record = RecordOf(TallyOf(calls), savedCpm, savedDot, Settings.spacing, set, LessonOfSet(set));
  record.effectiveWpm = EffectiveWpmOf(timing);
  // CallDays picks its records by this very word; the two must stay the same.
  record.material = "calls";
  record.wordsSent = static_cast<int>(calls.size());
  for (const CallAttempt& a : calls) {
    record.wordsRight += a.right ? 1 : 0;
    // A missed call does not raise the top speed, however fast it was sent.
    if (a.right) record.topCpm = std::max(record.topCpm, a.cpm);
  }
  record.score = score;
  StampNow(record);
  std::string why;
  const std::string saved = AppendRecord(kHistoryFile, record, why) ? Text(LearnText::kAddedTo, {kHistoryFile})
                                                                    : Text(LearnText::kNotAddedTo, {kHistoryFile, why});
  ShowResult(calls, record, saved);
  EnterCommandPane();
}
