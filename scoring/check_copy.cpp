// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/check_copy.h"

#include <cstdio>

#include "core/settings.h"
#include "morse/timing.h"
#include "platform/append_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "scoring/copy_texts.h"
#include "scoring/history.h"
#include "scoring/new_character.h"
#include "scoring/learner_place.h"
#include "scoring/path_texts.h"
#include "scoring/texts.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/charset_menu.h"
#include "training/notice_texts.h"
#include "training/random_groups.h"
#include "training/sent_text.h"

namespace {

// A copy longer than this is not read on: four times the longest text the
// program sends in one go is far more than anyone copies.
constexpr std::size_t kMaxCopy = 4u << 20;
constexpr std::uint8_t kMiddleDot = 0xFA;
constexpr int kGroupRowPairs = 8;  // rows 5-20

// Video mode 7 is the monochrome text mode, where attribute 0x01 means underline rather than blue,
// so AttrFor needs separate values for it.
bool Monochrome() { return plat::VideoMode() == 7; }

// copyRow makes a difference only for correct characters; the other marks get the same attribute
// in both rows.
std::uint8_t AttrFor(CopyMark mark, bool copyRow) {
  if (Monochrome()) {
    if (mark == CopyMark::kCorrect) return copyRow ? 0x07 : 0x0F;
    return mark == CopyMark::kMissed ? 0x01 : 0x70;  // underline, reverse
  }
  switch (mark) {
    case CopyMark::kCorrect: return copyRow ? 0x0A : 0x0F;  // light green, white
    case CopyMark::kWrong: return 0x4F;                      // white on red
    case CopyMark::kMissed: return 0x0E;                     // yellow
    case CopyMark::kExtra: return 0x0D;                      // light magenta
  }
  return 0x07;
}

// A row of the result screen: one blank, then the text, cut to the row.
void Line(std::string_view text) {
  plat::Write(" ");
  plat::Write(text.substr(0, plat::kScreenCols - 2));
  plat::WriteLn();
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The byte as shown: the glyph, or a readable stand-in for a blank.
std::uint8_t Shown(std::uint8_t b) { return b == 0 ? ' ' : b; }

// Writes straight into video memory, where a cell is a character byte followed by its attribute
// byte. Rows count from 1 and cells from 0: with 80 columns, row 5 starts at cell 320, which is
// byte 640. Cells beyond the screen width are dropped, so they cannot spill into the next row.
void DrawRow(int row, const std::vector<MarkedCell>& cells, bool copyRow) {
  std::uint8_t* video = plat::ActiveVideo();
  for (std::size_t k = 0; k < cells.size() && k < plat::kScreenCols; ++k) {
    int cell = (row - 1) * plat::kScreenCols + static_cast<int>(k);
    video[2 * cell] = Shown(cells[k].ch);
    video[2 * cell + 1] = cells[k].blank ? std::uint8_t{0x07} : AttrFor(cells[k].mark, copyRow);
  }
}

// "14 of 15 right, 1 extra: 88 %": the extra characters are named where
// there are any, since the per cent counts them against the copy.
std::string SummaryLine(const CopyScore& s) {
  std::initializer_list<std::string> values = {std::to_string(s.correct), std::to_string(s.sent),
                                               std::to_string(AccuracyPercent(s)), std::to_string(s.wrong),
                                               std::to_string(s.missed), std::to_string(s.extra)};
  return s.extra > 0 ? Text(PathText::kSummaryWithExtra, values) : Text(LearnText::kCheckSummary, values);
}

std::string SpeedLine() {
  return Text(LearnText::kCheckSpeed, {std::to_string(Settings.cpm), Number(CharacterWpm(Settings.dotMs)),
                                       Number(EffectiveWpmOf(CurrentTiming())),
                                       std::to_string(Settings.spacing)});
}

std::string WordsLine(const CopyScore& s) {
  const WordTally w = CountWords(s);
  return Text(CopyText::kWordsRight, {std::to_string(w.right), std::to_string(w.sent),
                                      std::to_string(WordAccuracyPercent(w)), std::to_string(w.extra)});
}

// Each entry is added with a comma after it, and the last comma is then turned into the full stop.
// The first entry that would pass the row's width ends the list, even if a later one is shorter.
std::string ConfusionLine(const CopyScore& s) {
  std::vector<Confusion> top = TopConfusions(s, 5);
  if (top.empty()) return Text(LearnText::kNoConfusion);
  std::string out = Text(LearnText::kConfusionsHead);
  for (const Confusion& c : top) {
    std::string sent(1, static_cast<char>(c.sent)), copied(1, static_cast<char>(c.copied));
    std::string one = " ";
    one += c.copied == 0 ? Text(LearnText::kConfusionMissed, {sent, std::to_string(c.count)})
                         : Text(LearnText::kConfusionCopiedAs, {sent, copied, std::to_string(c.count)});
    one += ",";
    if (out.size() + one.size() > plat::kScreenCols - 1) break;
    out += one;
  }
  out.back() = '.';
  return out;
}

// Reads the copy in the send pane; nullopt when the learner cancels or types
// nothing.
std::optional<std::string> ReadCopy() {
  EnterSendPane();
  plat::ClrScr();
  plat::Write(Text(LearnText::kCopyPrompt));
  plat::WriteLn();
  std::string copy;
  for (;;) {
    std::optional<std::string> line = plat::ReadLineOrCancel(255);
    if (!line) return std::nullopt;
    if (line->empty()) break;
    copy += *line;
    // The line end separates groups, so the last group of one line cannot run into the first of
    // the next.
    copy += '\n';
    if (copy.size() >= kMaxCopy) break;
  }
  if (SplitGroups(copy).empty()) return std::nullopt;
  return copy;
}

void SayInCommandPane(std::string_view text) {
  EnterCommandPane();
  plat::WriteLn();
  plat::WriteWrapped(text);
  plat::WriteLn();
}

// The result screen; true when the learner took the next lesson.
bool ShowResult(const CopyScore& score, const std::string& saved, const LessonVerdict& verdict) {
  std::vector<MarkedRows> rows = LayOutGroups(score, plat::kScreenCols - 2);
  int pages = rows.empty() ? 1 : static_cast<int>((rows.size() + kGroupRowPairs - 1) / kGroupRowPairs);
  const bool offer = verdict.hold == LessonHold::kNone;
  const int lesson = verdict.lesson;
  const std::string held = HoldLine(verdict, AccuracyPercent(score));
  int page = 0;
  HidePointer();
  SaveScreen();
  for (;;) {
    plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
    plat::SetTextAttr(0x07);
    plat::ClrScr();
    plat::SetTextAttr(0x0F);
    Line(Text(LearnText::kCheckTitle));
    plat::SetTextAttr(0x07);
    Line(SummaryLine(score));
    Line(SpeedLine());
    Line(WordsLine(score));
    for (int k = 0; k < kGroupRowPairs; ++k) {
      std::size_t at = static_cast<std::size_t>(page * kGroupRowPairs + k);
      if (at >= rows.size()) break;
      std::vector<MarkedCell> sent = rows[at].sent, copy = rows[at].copy;
      sent.insert(sent.begin(), MarkedCell{});
      copy.insert(copy.begin(), MarkedCell{});
      DrawRow(5 + 2 * k, sent, false);
      DrawRow(6 + 2 * k, copy, true);
    }
    plat::GotoXY(1, 21);
    Line(ConfusionLine(score));
    if (offer) {
      Line(Text(LearnText::kLessonMastered, {std::to_string(lesson), std::to_string(lesson + 1),
                                                    std::string(1, LessonOrder[static_cast<std::size_t>(lesson)])}));
    } else if (!held.empty()) {
      Line(held);
    } else {
      plat::WriteLn();
    }
    Line(saved);
    plat::GotoXY(1, 25);
    std::string keys = " ";
    keys += Text(LearnText::kSentAboveCopyBelow);
    auto add = [&keys](const std::string& more) { keys.append("  ").append(more); };
    if (pages > 1) add(Text(LearnText::kPages, {std::to_string(page + 1), std::to_string(pages)}));
    if (offer) add(Text(LearnText::kNextLessonKey));
    add(Text(LearnText::kBackKey));
    plat::SetTextAttr(0x70);
    plat::Write(keys.substr(0, plat::kScreenCols - 1));
    plat::BiosSetCursor(plat::kScreenRows, 0);
    std::uint8_t ch = plat::ReadKey();
    if (ch == 0) {
      std::uint8_t code = plat::ReadKey();
      if (code == scan::kPgDn && page + 1 < pages) {
        ++page;
        continue;
      }
      if (code == scan::kPgUp && page > 0) {
        --page;
        continue;
      }
      if (code == scan::kPgDn || code == scan::kPgUp) continue;
    }
    bool next = offer && (ch == 'n' || ch == 'N');
    plat::FlushKeys();
    plat::TextBackground(ScreenColours.paneBackground);
    plat::TextColor(ScreenColours.paneText);
    RestoreScreen();
    ShowPointer();
    return next;
  }
}

}  // namespace

// Both rows of a pair grow by one cell at a time, so the size of sent is the width of both. With
// 78 columns and groups of five, 13 groups take 5 + 12 * 6 = 77 cells; the next would need 83 and
// starts a new pair.
std::vector<MarkedRows> LayOutGroups(const CopyScore& score, int cols) {
  std::vector<MarkedRows> rows(1);
  auto width = static_cast<std::size_t>(cols);
  for (const AlignedGroup& g : score.groups) {
    std::size_t used = rows.back().sent.size();
    // A group wider than a row is cut to it. The used > 0 test below then keeps such a group from
    // leaving an empty pair before it.
    std::size_t need = std::min(g.size(), width);
    if (used > 0 && used + 1 + need > width) {
      rows.emplace_back();
      used = 0;
    }
    MarkedRows& r = rows.back();
    if (used > 0) {
      r.sent.push_back(MarkedCell{});
      r.copy.push_back(MarkedCell{});
    }
    for (std::size_t k = 0; k < need; ++k) {
      const AlignedChar& c = g[k];
      r.sent.push_back({c.mark == CopyMark::kExtra ? kMiddleDot : c.sent, c.mark, false});
      r.copy.push_back({c.mark == CopyMark::kMissed ? static_cast<std::uint8_t>('-') : c.copied, c.mark, false});
    }
  }
  if (rows.back().sent.empty()) rows.pop_back();
  return rows;
}

namespace {

// Between two tries at the history another program holds: says so in the
// command pane the first time, then waits with the screen and keys alive.
// Escape gives up the wait (the key is used up); Ctrl-C ends the program
// as everywhere.
bool WaitForTheHistory(int waitedMs) {
  if (waitedMs == 0) {
    plat::WriteLn();
    plat::WriteWrapped(Text(NoticeText::kHistoryWaiting, {std::to_string(plat::kAppendWaitMs / 1000)}));
  }
  const std::int64_t until = plat::MonotonicMs() + plat::kAppendRetryMs;
  for (;;) {
    plat::CheckBreak();
    if (plat::EscapeWaiting()) {
      plat::DropKeysThrough(0x1B, 0);
      return false;
    }
    std::int64_t left = until - plat::MonotonicMs();
    if (left <= 0) return true;
    plat::WaitInput(static_cast<int>(left));
  }
}

}  // namespace

void CheckCopy() {
  std::string sent = SentText();
  // Before anything is played, the last run of an earlier session is still
  // in its log.
  if (!AnythingPlayed()) sent = plat::ReadWholeFile(RunLogPath(), 1u << 20).value_or("");
  if (SplitGroups(sent).empty()) {
    SayInCommandPane(Text(LearnText::kNothingSent));
    plat::Write(Text(LearnText::kNothingSentHow));
    plat::WriteLn();
    return;
  }
  std::optional<std::string> copy = ReadCopy();
  if (!copy) {
    SayInCommandPane(Text(LearnText::kNoCopyChecked));
    return;
  }
  CopyScore score = ScoreCopy(sent, *copy);
  const SentMaterial material = SentTextMaterial();
  const std::string groupSet = material == SentMaterial::kGroups ? SentGroupSet() : std::string();
  const int lesson = LessonOfCheck(material, groupSet);
  // The verdict looks back over the checks before this one.
  const LessonVerdict verdict =
      JudgeLesson(score, material, groupSet, Settings.characterSet, ReadHistory(kHistoryFile).records);
  // The set the groups were drawn from; for a file or text, or groups of a
  // set not known, the characters sent stand for it.
  std::string set = groupSet;
  if (set.empty()) {
    for (int b = 1; b < 256; ++b) {
      if (score.sentOf[static_cast<std::size_t>(b)] > 0) set.push_back(static_cast<char>(b));
    }
  }
  CheckRecord record = RecordOf(score, Settings.cpm, Settings.dotMs, Settings.spacing, set, lesson);
  record.effectiveWpm = EffectiveWpmOf(CurrentTiming());
  record.material = RunMaterial().empty() ? MaterialName(material) : RunMaterial();
  record.conditions = SentConditions();
  const WordTally words = CountWords(score);
  record.wordsSent = words.sent;
  record.wordsRight = words.right;
  StampNow(record);
  std::string why;
  plat::Appended added = AppendRecord(kHistoryFile, record, why, WaitForTheHistory);
  std::string saved = added == plat::Appended::kYes     ? Text(LearnText::kAddedTo, {kHistoryFile})
                      : added == plat::Appended::kInUse ? Text(NoticeText::kHistoryInUse)
                                                        : Text(LearnText::kNotAddedTo, {kHistoryFile, why});
  bool next = ShowResult(score, saved, verdict);
  EnterCommandPane();
  if (next) {
    Settings.characterSet = std::string(LessonOrder.substr(0, static_cast<std::size_t>(verdict.lesson + 1)));
    plat::WriteLn();
    plat::WriteWrapped(Text(LearnText::kLessonTaken, {std::to_string(verdict.lesson + 1), Settings.characterSet}));
    plat::WriteLn();
    // Kept for the next session, which takes it up with Alt-U.
    NoteLessonTaken(verdict.lesson + 1);
    IntroduceCharacter(verdict.lesson + 1);
  }
}
