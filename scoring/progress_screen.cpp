#include "scoring/progress_screen.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/pointer.h"
#include "app/screen.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "scoring/drill.h"
#include "scoring/history.h"
#include "settings/commands.h"
#include "settings/learning_options.h"
#include "settings/settings.h"
#include "training/charset_menu.h"

namespace {

constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr int kChartLeft = 7;  // first column of the charts
constexpr int kChartColumns = plat::kScreenCols - kChartLeft;
constexpr int kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62;

void PutAt(int col, int row, std::uint8_t ch, std::uint8_t attr = 0x07) {
  if (col < 1 || col > plat::kScreenCols || row < 1 || row > plat::kScreenRows) return;
  std::uint8_t* video = plat::ActiveVideo();
  int cell = (row - 1) * plat::kScreenCols + (col - 1);
  video[2 * cell] = ch;
  video[2 * cell + 1] = attr;
}

void TextAt(int col, int row, std::string_view text, std::uint8_t attr = 0x07) {
  for (std::size_t k = 0; k < text.size(); ++k) PutAt(col + static_cast<int>(k), row, static_cast<std::uint8_t>(text[k]), attr);
}

std::string Count(std::size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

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
  plat::FlushKeys();
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ShowPointer();
}

void KeysRow(std::string_view keys) { TextAt(1, plat::kScreenRows, std::string(" ") + std::string(keys), 0x70); }

// Reads one key: 0 and the scan code for an extended key, else the byte.
std::uint8_t ReadChoice(std::uint8_t& scan) {
  plat::BiosSetCursor(plat::kScreenRows, 0);
  std::uint8_t ch = plat::ReadKey();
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
    d.wpmTimesSent += EffectiveWpm(r.dotMs, r.spacing) * r.sent;
  }
  days.erase(std::remove_if(days.begin(), days.end(), [](const Day& d) { return d.sent == 0; }), days.end());
  return days;
}

// A column chart of values 0..1 with `rows` rows, two steps to a row (a
// full block, or a lower half block on top).
void Chart(int top, int rows, const std::vector<double>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    int steps = static_cast<int>(values[k] * 2 * rows + 0.5);
    int col = kChartLeft + static_cast<int>(k);
    for (int r = 0; r < rows && steps > 0; ++r, steps -= 2) {
      PutAt(col, top + rows - 1 - r, steps >= 2 ? kFullBlock : kLowerHalf);
    }
  }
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
    int p = it == byChar.end() ? -1 : static_cast<int>((200L * it->second.correct + it->second.sent) / (2L * it->second.sent));
    entries.push_back({static_cast<std::uint8_t>(c), p});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Characters never checked first: they are the least known.
    return a.percent < b.percent;
  });
  TextAt(2, 3, "The current set over the last " + Count(recent.size(), "check") + ", weakest first:");
  const int perRow = 9;
  for (std::size_t k = 0; k < entries.size() && k < 5 * perRow; ++k) {
    int col = 3 + static_cast<int>(k % perRow) * 8;
    int row = 4 + static_cast<int>(k / perRow);
    char buf[16];
    if (entries[k].percent < 0) std::snprintf(buf, sizeof buf, "   --");
    else std::snprintf(buf, sizeof buf, " %3d%%", entries[k].percent);
    PutAt(col, row, entries[k].ch, 0x0F);
    TextAt(col + 1, row, buf, entries[k].percent >= 90 ? 0x0A : entries[k].percent < 0 ? 0x07 : 0x0E);
  }
}

void DrawCharts(const std::vector<Day>& all) {
  std::vector<Day> days(all.end() - std::min<long>(static_cast<long>(all.size()), kChartColumns), all.end());
  std::vector<double> accuracy, speed;
  double fastest = 0;
  for (const Day& d : days) fastest = std::max(fastest, d.wpmTimesSent / static_cast<double>(d.sent));
  for (const Day& d : days) {
    accuracy.push_back(static_cast<double>(d.correct) / static_cast<double>(d.sent));
    double wpm = d.wpmTimesSent / static_cast<double>(d.sent);
    speed.push_back(fastest > 0 ? wpm / fastest : 0);
  }
  TextAt(2, 10, "Accuracy, one column a day (" + Count(days.size(), "day") + "):");
  TextAt(1, 11, "100%");
  TextAt(1, 15, " 50%");
  TextAt(1, 18, "  0%");
  Chart(11, 8, accuracy);
  TextAt(2, 19, "Effective speed, the same days (highest " + OneDecimal(fastest) + " wpm):");
  TextAt(1, 20, OneDecimal(fastest));
  Chart(20, 3, speed);
  TextAt(2, 23, "From " + days.front().date + " to " + days.back().date + ".");
}

std::string Describe(const CheckRecord& r) {
  std::string what = r.lesson > 0 ? "lesson " + std::to_string(r.lesson) : "a set of " + std::to_string(r.set.size()) + " characters";
  return what + " at " + std::to_string(r.cpm) + " cpm (" + OneDecimal(CharacterWpm(r.dotMs)) + " wpm), spacing " +
         std::to_string(r.spacing);
}

bool SameAsNow(const CheckRecord& r) {
  std::string set = r.lesson > 0 ? std::string(LessonOrder.substr(0, static_cast<std::size_t>(r.lesson))) : r.set;
  return set == Settings.characterSet && r.cpm == Settings.cpm && r.spacing == Settings.spacing;
}

void TakeUp(const CheckRecord& r) {
  Settings.characterSet =
      r.lesson > 0 ? std::string(LessonOrder.substr(0, static_cast<std::size_t>(r.lesson))) : r.set;
  Settings.cpm = static_cast<std::int16_t>(r.cpm);
  Settings.dotMs = DeriveDotMs(Settings.cpm);
  Settings.spacing = static_cast<std::int16_t>(r.spacing);
}

}  // namespace

void ShowProgress() {
  HistoryRead h = ReadHistory(kHistoryFile);
  BeginScreen("Progress");
  if (h.records.empty()) {
    TextAt(2, 3, "No checks yet: after a run (F6), press Alt-C and type what you copied.");
    if (h.skipped > 0) TextAt(2, 4, std::to_string(h.skipped) + " lines of " + kHistoryFile + " could not be read.");
    KeysRow("Any key: back.");
    std::uint8_t scan = 0;
    ReadChoice(scan);
    EndScreen();
    return;
  }
  std::string source = std::string(kHistoryFile) + ": " + Count(h.records.size(), "check") +
                       (h.older ? " (the latest)" : "") +
                       (h.skipped > 0 ? ", " + std::to_string(h.skipped) + " lines not readable" : "");
  TextAt(plat::kScreenCols - static_cast<int>(source.size()), 1, source);
  std::vector<CheckRecord> recent(h.records.end() - std::min(h.records.size(), kRecentChecks), h.records.end());
  DrawCharacterTable(recent);
  DrawCharts(Days(h.records));
  const CheckRecord& last = h.records.back();
  int accuracy = last.sent > 0 ? static_cast<int>((200L * last.correct + last.sent) / (2L * last.sent)) : 100;
  TextAt(2, 24, "Last check " + last.date + " " + last.time + ": " + Describe(last) + ", " + std::to_string(accuracy) + " %.");
  bool offer = !SameAsNow(last);
  KeysRow(offer ? "T: take up that lesson, speed and spacing again.  Any other key: back."
                : "Any key: back.");
  std::uint8_t scan = 0;
  std::uint8_t ch = ReadChoice(scan);
  EndScreen();
  if (offer && (ch == 't' || ch == 'T')) {
    TakeUp(last);
    EnterCommandPane();
    plat::WriteLn();
    plat::Write("Taken up: " + Describe(last) + ".");
    plat::WriteLn();
  }
}

void LearningOptionsScreen() {
  std::string note;
  for (;;) {
    BeginScreen("Learning options");
    TextAt(plat::kScreenCols - 22, 1, std::string("kept in ") + kOptionsFileName);
    const LearningOptionsState& o = LearningOptions;
    TextAt(2, 3, "F1  Group characters:  ", 0x0F);
    TextAt(26, 3, o.freeDraw ? "drawn freely, each on its own (repeats come)" : "drawn under the no-repeat rule");
    TextAt(2, 5, "F2  Groups per run:    ", 0x0F);
    TextAt(26, 5, o.runGroups > 0 ? std::to_string(o.runGroups) + ", then the check of the copy" : "no limit");
    TextAt(2, 6, "F3  Minutes per run:   ", 0x0F);
    TextAt(26, 6, o.runMinutes > 0 ? std::to_string(o.runMinutes) + ", then the check of the copy" : "no limit");
    TextAt(2, 8, "F4  Weak characters:   ", 0x0F);
    TextAt(26, 8, o.drillWeak ? "drawn more often, from the last checks" : "drawn as often as the others");
    TextAt(2, 11, "Under the no-repeat rule a set of two characters repeats one pattern of");
    TextAt(2, 12, "four, and from three characters on no character follows itself. Drawn");
    TextAt(2, 13, "freely, every character of a group is drawn on its own from the set.");
    TextAt(2, 15, "A weak character is drawn up to five times as often as one always copied");
    TextAt(2, 16, "right; a character never checked yet three times as often.");
    if (!note.empty()) TextAt(2, 19, note, 0x0E);
    KeysRow("F1-F4: change.  Esc or any other key: back.");
    std::uint8_t scan = 0;
    ReadChoice(scan);
    bool changed = true;
    if (scan == kScanF1) {
      LearningOptions.freeDraw = !LearningOptions.freeDraw;
    } else if (scan == kScanF2 || scan == kScanF3) {
      plat::Window(2, 21, plat::kScreenCols - 1, 21);
      plat::SetTextAttr(0x0F);
      plat::Write(scan == kScanF2 ? "Groups per run (0: no limit): " : "Minutes per run (0: no limit): ");
      int n = ReadNumber();
      int most = scan == kScanF2 ? kMaxRunGroups : kMaxRunMinutes;
      n = std::clamp(n, 0, most);
      LearningOptions.runGroups = scan == kScanF2 ? n : 0;
      LearningOptions.runMinutes = scan == kScanF3 ? n : 0;
    } else if (scan == kScanF4) {
      LearningOptions.drillWeak = !LearningOptions.drillWeak;
    } else {
      changed = false;
    }
    EndScreen();
    if (!changed) return;
    std::string why;
    note = SaveLearningOptions(why) ? std::string("Saved in ") + kOptionsFileName + "."
                                    : std::string("Not saved in ") + kOptionsFileName + ": " + why + ".";
  }
}
