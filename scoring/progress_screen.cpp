// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/progress_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/learning_options.h"
#include "core/read_number.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "scoring/band_page.h"
#include "scoring/band_texts.h"
#include "scoring/drill.h"
#include "scoring/history.h"
#include "scoring/sound_options.h"
#include "scoring/sound_texts.h"
#include "scoring/learner_place.h"
#include "scoring/path_texts.h"
#include "scoring/texts.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/charset_menu.h"

namespace {

constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr int kChartLeft = 7;  // first column of the charts
constexpr int kChartColumns = plat::kScreenCols - kChartLeft;
// The learning options screen: the options about what is heard, the notes
// of the last change (what it set, where it was saved), and the row where
// a value is asked for.
constexpr int kSoundOptionsRow = 10;
constexpr int kBandRow = 13;
constexpr int kNoteRow = 21;
constexpr int kPromptRow = 23;

std::string OneDecimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void BeginScreen(std::string_view title) {
  HidePointer();
  SaveScreen();
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  plat::SetTextAttr(0x07);
  plat::ClrScr();
  TextAt(2, 1, title, 0x0F);
}

void EndScreen() {
  // Keys typed ahead are dropped here, so they do not reach whatever reads the keyboard next.
  plat::FlushKeys();
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ShowPointer();
}

void KeysRow(std::string_view keys) {
  TextAt(1, plat::kScreenRows, " ", 0x70);
  TextAt(2, plat::kScreenRows, keys, 0x70);
}

// Reads one key: 0 and the scan code for an extended key, else the byte.
std::uint8_t ReadChoice(std::uint8_t& scan) {
  plat::BiosSetCursor(plat::kScreenRows, 0);
  std::uint8_t ch = plat::ReadKey();
  // An extended key arrives as two reads, 0 and then the scan code; leaving the second unread
  // would make it look like a key of its own.
  scan = ch == 0 ? plat::ReadKey() : 0;
  return ch;
}

struct Day {
  std::string date;
  long sent = 0, correct = 0;
  double wpmTimesSent = 0;  // effective speed, weighted by characters sent
};

std::vector<Day> Days(const std::vector<CheckRecord>& records) {
  std::vector<Day> days;
  for (const CheckRecord& r : records) {
    if (days.empty() || days.back().date != r.date) days.push_back(Day{r.date});
    Day& d = days.back();
    d.sent += r.sent;
    d.correct += r.correct;
    d.wpmTimesSent += RecordEffectiveWpm(r) * static_cast<double>(r.sent);
  }
  days.erase(std::remove_if(days.begin(), days.end(), [](const Day& d) { return d.sent == 0; }), days.end());
  return days;
}

// The range a chart shows: from below the lowest value to the highest, in
// whole steps of `unit`, at least `span` wide and within lo..hi.  The lowest
// value stays above the bottom, so every column shows.
struct ChartRange {
  double lo, hi;
};

ChartRange RangeOf(const std::vector<double>& values, double unit, double span, double lo, double hi) {
  double least = hi, most = lo;
  for (double v : values) least = std::min(least, v), most = std::max(most, v);
  ChartRange r{std::max(lo, std::floor((least - unit / 5) / unit) * unit), std::min(hi, std::ceil(most / unit) * unit)};
  if (r.hi - r.lo < span) {
    r.hi = std::min(hi, r.lo + span);
    r.lo = std::max(lo, r.hi - span);
  }
  return r;
}

// A column chart of `rows` rows over the range, two steps to a row (a full
// block, or a lower half block on top).
void Chart(int top, int rows, const std::vector<double>& values, ChartRange range) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    double share = range.hi > range.lo ? (values[k] - range.lo) / (range.hi - range.lo) : 1.0;
    int steps = static_cast<int>(std::clamp(share, 0.0, 1.0) * 2 * rows + 0.5);
    int col = kChartLeft + static_cast<int>(k);
    for (int r = 0; r < rows && steps > 0; ++r, steps -= 2) {
      PutAt(col, top + rows - 1 - r, steps >= 2 ? kFullBlock : kLowerHalf);
    }
  }
}

// Text broken at blanks into lines of at most `width` columns.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = std::min(text.find(' ', pos), text.size());
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += word;
  }
  return lines;
}

void DrawCharacterTable(const std::vector<CheckRecord>& recent) {
  std::vector<CharTally> sums = SumTallies(recent);
  std::map<std::uint8_t, CharTally> byChar;
  for (const CharTally& t : sums) byChar[t.ch] = t;
  struct Entry {
    std::uint8_t ch;
    int percent;  // -1: not checked yet
  };
  std::vector<Entry> entries;
  std::string seen;
  for (char c : Settings.characterSet) {
    if (seen.find(c) != std::string::npos) continue;
    seen.push_back(c);
    auto it = byChar.find(static_cast<std::uint8_t>(c));
    // SumTallies returns no entry with sent 0, so the division is defined; 7 of 8 gives (1400 + 8)
    // / 16 = 88.
    int p = it == byChar.end() ? -1 : static_cast<int>((200L * it->second.correct + it->second.sent) / (2L * it->second.sent));
    entries.push_back({static_cast<std::uint8_t>(c), p});
  }
  // Weakest first; characters with equal percentages keep the order of the set.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Characters never checked first: they are the least known.
    return a.percent < b.percent;
  });
  TextAt(2, 3, Text(LearnText::kSetOverChecks, {std::to_string(recent.size())}));
  const int perRow = 9;
  // Five rows of nine end at row 8, above the chart title in row 10. As the list is sorted, a
  // longer set loses its best known characters.
  for (std::size_t k = 0; k < entries.size() && k < 5 * perRow; ++k) {
    int col = 3 + static_cast<int>(k % perRow) * 8;
    int row = 4 + static_cast<int>(k / perRow);
    char buf[16];
    if (entries[k].percent < 0) std::snprintf(buf, sizeof buf, "   --");
    else std::snprintf(buf, sizeof buf, " %3d%%", entries[k].percent);
    PutAt(col, row, entries[k].ch, 0x0F);
    // Green from 90 per cent, grey for not checked, yellow for the rest.
    TextAt(col + 1, row, buf, entries[k].percent >= 90 ? 0x0A : entries[k].percent < 0 ? 0x07 : 0x0E);
  }
}

std::string Percent(double v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%%", static_cast<int>(v + 0.5));
  return buf;
}

void DrawCharts(const std::vector<Day>& all) {
  std::vector<Day> days(all.end() - std::min<long>(static_cast<long>(all.size()), kChartColumns), all.end());
  std::vector<double> accuracy, speed;
  for (const Day& d : days) {
    accuracy.push_back(100.0 * static_cast<double>(d.correct) / static_cast<double>(d.sent));
    speed.push_back(d.wpmTimesSent / static_cast<double>(d.sent));
  }
  // Each chart spans the range of its days, labelled at its ends, so that a
  // change of a few per cent is a step of its own.
  ChartRange a = RangeOf(accuracy, 5, 10, 0, 100);
  ChartRange v = RangeOf(speed, 1, 3, 0, 1000);
  TextAt(2, 10, Text(LearnText::kAccuracyPerDay, {std::to_string(days.size())}));
  std::string fromTo = Text(LearnText::kFromTo, {days.front().date, days.back().date});
  TextAt(plat::kScreenCols - static_cast<int>(fromTo.size()), 10, fromTo);
  TextAt(1, 11, Percent(a.hi));
  TextAt(1, 15, Percent((a.lo + a.hi) / 2));
  TextAt(1, 18, Percent(a.lo));
  Chart(11, 8, accuracy, a);
  const double fastest = *std::max_element(speed.begin(), speed.end());
  TextAt(2, 19, Text(LearnText::kSpeedPerDay, {OneDecimal(fastest)}));
  TextAt(1, 20, OneDecimal(v.hi));
  TextAt(1, 22, OneDecimal(v.lo));
  Chart(20, 3, speed, v);
}

// Checks of runs heard in band conditions apart from the clean ones, when
// there are any: how many and how well.
void DrawBandLine(const std::vector<CheckRecord>& records) {
  long cleanSent = 0, cleanCorrect = 0, bandSent = 0, bandCorrect = 0;
  int clean = 0, band = 0;
  for (const CheckRecord& r : records) {
    if (r.conditions == "clean") {
      ++clean, cleanSent += r.sent, cleanCorrect += r.correct;
    } else {
      ++band, bandSent += r.sent, bandCorrect += r.correct;
    }
  }
  if (band == 0) return;
  auto percent = [](long correct, long sent) {
    return std::to_string(sent > 0 ? (200 * correct + sent) / (2 * sent) : 100);
  };
  TextAt(2, 9,
         Text(BandText::kProgressInBand, {std::to_string(clean), percent(cleanCorrect, cleanSent),
                                          std::to_string(band), percent(bandCorrect, bandSent)}));
}

std::string Describe(const CheckRecord& r) {
  LearnerPlace p;
  p.lesson = r.lesson;
  p.set = r.set;
  p.cpm = r.cpm;
  p.spacing = r.spacing;
  return DescribePlace(p);
}

}  // namespace

void ShowProgress() {
  HistoryRead h = ReadHistory(kHistoryFile);
  BeginScreen(Text(LearnText::kProgressTitle));
  if (h.records.empty()) {
    TextAt(2, 3, Text(LearnText::kNoChecksYet));
    if (h.skipped > 0) TextAt(2, 4, Text(LearnText::kUnreadableLines, {std::to_string(h.skipped)}));
    KeysRow(Text(LearnText::kAnyKeyBack));
    std::uint8_t code = 0;
    ReadChoice(code);
    EndScreen();
    return;
  }
  std::string source = Text(LearnText::kHistorySource, {kHistoryFile, std::to_string(h.records.size())});
  TextAt(plat::kScreenCols - static_cast<int>(source.size()), 1, source);
  if (h.skipped > 0) TextAt(2, 2, Text(LearnText::kUnreadableLines, {std::to_string(h.skipped)}));
  std::vector<CheckRecord> recent(h.records.end() - std::min(h.records.size(), kRecentChecks), h.records.end());
  DrawCharacterTable(recent);
  DrawBandLine(h.records);
  DrawCharts(Days(h.records));
  const CheckRecord& last = h.records.back();
  int accuracy = last.sent > 0 ? static_cast<int>((200L * last.correct + last.sent) / (2L * last.sent)) : 100;
  // The last check over two rows if it needs them, never cut at the edge.
  std::vector<std::string> lines =
      Wrapped(Text(LearnText::kLastCheck, {last.date, last.time, Describe(last), std::to_string(accuracy)}),
              plat::kScreenCols - 2);
  for (std::size_t k = 0; k < lines.size() && k < 2; ++k)
    TextAt(2, 25 - static_cast<int>(std::min<std::size_t>(lines.size(), 2)) + static_cast<int>(k), lines[k]);
  // T takes up the place: the lesson taken with N since, or that check.
  LearnerPlace place = PlaceToTakeUp();
  bool offer = place.known && !AtPlace(place);
  KeysRow(offer ? Text(PathText::kTakeUpKeyOf, {DescribePlace(place)}) : Text(LearnText::kAnyKeyBack));
  std::uint8_t code = 0;
  std::uint8_t ch = ReadChoice(code);
  EndScreen();
  if (offer && (ch == 't' || ch == 'T')) {
    ApplyPlace(place);
    EnterCommandPane();
    plat::WriteLn();
    plat::Write(Text(LearnText::kTakenUp, {DescribePlace(place)}));
    plat::WriteLn();
  }
}

void LearningOptionsScreen(const ExtraOptionRow* extra) {
  std::string note;
  std::string said;  // what a change of the speeds set
  for (;;) {
    BeginScreen(Text(LearnText::kOptionsTitle));
    std::string file = Text(LearnText::kOptionsFile, {kOptionsFileName});
    TextAt(plat::kScreenCols - 1 - static_cast<int>(file.size()), 1, file);
    const LearningOptionsState& o = LearningOptions;
    auto run = [](int n) { return n > 0 ? Text(LearnText::kRunThenCheck, {std::to_string(n)}) : Text(LearnText::kRunNoLimit); };
    const struct {
      int row;
      LearnText label;
      std::string value;
    } lines[] = {
        {3, LearnText::kOptionDraw, Text(o.freeDraw ? LearnText::kDrawFree : LearnText::kDrawRule)},
        {5, LearnText::kOptionGroups, run(o.runGroups)},
        {6, LearnText::kOptionMinutes, run(o.runMinutes)},
        {8, LearnText::kOptionDrill, Text(o.drillWeak ? LearnText::kDrillOn : LearnText::kDrillOff)},
    };
    for (const auto& line : lines) {
      TextAt(2, line.row, Text(line.label), 0x0F);
      TextAt(26, line.row, line.value);
    }
    if (extra != nullptr) {
      TextAt(2, 9, extra->label(), 0x0F);
      TextAt(26, 9, extra->value());
    }
    DrawSoundOptions(kSoundOptionsRow);
    TextAt(2, kBandRow, Text(BandText::kOptionsLine), 0x0F);
    TextAt(26, kBandRow, BandConditionsLabel(o.band));
    const std::pair<int, LearnText> help[] = {{15, LearnText::kOptionsHelp1}, {16, LearnText::kOptionsHelp2},
                                              {17, LearnText::kOptionsHelp3}, {19, LearnText::kOptionsHelp4},
                                              {20, LearnText::kOptionsHelp5}};
    for (auto [row, text] : help) TextAt(2, row, Text(text));
    if (!said.empty()) TextAt(2, kNoteRow, said, 0x0E);
    if (!note.empty()) TextAt(2, kNoteRow + 1, note, 0x0E);
    KeysRow(Text(SoundText::kOptionsKeys));
    std::uint8_t code = 0;
    const std::uint8_t ch = ReadChoice(code);
    bool changed = true, cancelled = false;
    said.clear();
    if (ch != 0 && SoundOptionKey(ch, kPromptRow, said)) {
      // what is heard: speeds, timing, the speaker's sound
    } else if (code == scan::kF1) {
      LearningOptions.freeDraw = !LearningOptions.freeDraw;
    } else if (code == scan::kF2 || code == scan::kF3) {
      plat::Window(2, kPromptRow, plat::kScreenCols - 1, kPromptRow);
      plat::SetTextAttr(0x0F);
      plat::Write(Text(code == scan::kF2 ? LearnText::kAskGroups : LearnText::kAskMinutes));
      std::optional<std::int16_t> answer = ReadNumberOrCancel();
      if (answer) {
        int most = code == scan::kF2 ? kMaxRunGroups : kMaxRunMinutes;
        int n = std::clamp(static_cast<int>(*answer), 0, most);
        LearningOptions.runGroups = code == scan::kF2 ? n : 0;
        LearningOptions.runMinutes = code == scan::kF3 ? n : 0;
      } else {
        cancelled = true;  // Escape: the run length stays, the screen too
      }
    } else if (code == scan::kF4) {
      LearningOptions.drillWeak = !LearningOptions.drillWeak;
    } else if (extra != nullptr && code != 0 && code == extra->scan) {
      extra->change();
    } else if (ch == 'b' || ch == 'B') {
      // A page of its own, which keeps the file itself.
      EndScreen();
      BandConditionsPage();
      continue;
    } else {
      changed = false;
    }
    EndScreen();
    if (cancelled) continue;
    if (!changed) return;
    std::string why;
    note = SaveLearningOptions(why) ? Text(LearnText::kSavedIn, {kOptionsFileName})
                                    : Text(LearnText::kNotSavedIn, {kOptionsFileName, why});
  }
}
