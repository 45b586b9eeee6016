// SPDX-License-Identifier: GPL-3.0-or-later
#include "coach/coach_screen.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "coach/coach_report.h"
#include "coach/coach_texts.h"
#include "core/learning_options.h"
#include "core/settings.h"
#include "morse/key_tone.h"
#include "morse/manual_key.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "scoring/key_edge_file.h"
#include "scoring/sending_check.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/random_groups.h"

namespace {

// Runs the sending exercise on the full screen: it obtains a text, records the key's edges while
// the learner sends it, has them checked, paints the result and can write the edges to a file. An
// empty optional from the asking or keying step means cancelled, and SendingCoach then falls
// through to its single clean-up path. The same code supplies the option row that steps through
// the keyer modes held in LearningOptions.
constexpr int kGroups = 3;
constexpr int kGroupLength = 5;
constexpr std::size_t kMaxAsked = 76;
constexpr int kErrorRows = 8;  // rows 7-14
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kEnter = 13;

void ClearRows(int from, int to) {
  for (int row = from; row <= to; ++row) TextAt(1, row, std::string(plat::kScreenCols, ' '));
}

void KeysRow(std::string_view keys) {
  TextAt(1, plat::kScreenRows, std::string(plat::kScreenCols, ' '), 0x70);
  TextAt(2, plat::kScreenRows, keys, 0x70);
}

// One guard serves the whole call, so it carries over from group to group. Three groups of five
// with two spaces make 17 characters, well inside kMaxAsked.
std::string Groups() {
  RepeatGuard guard = NewRepeatGuard();
  std::string text;
  for (int g = 0; g < kGroups; ++g) {
    if (g > 0) text += ' ';
    for (int i = 0; i < kGroupLength; ++i) text += static_cast<char>(DrawGroupCharacter(guard));
  }
  return text;
}

// The text to key: a line the learner types, or groups of the current set.
std::optional<std::string> AskText() {
  TextAt(2, 3, Text(CoachText::kAskText), 0x0F);
  TextAt(2, 5, Text(CoachText::kAskTextHow));
  plat::Window(2, 4, plat::kScreenCols - 1, 4);
  plat::SetTextAttr(0x0F);
  std::optional<std::string> line = plat::ReadLineOrCancel(kMaxAsked);
  // The full window comes back before the cancel test, so both outcomes leave later drawing
  // unrestricted.
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  if (!line) return std::nullopt;
  std::string asked = NormaliseAskedText(*line);
  // An empty line asks for random groups. With no character set the result stays empty, which the
  // caller treats like a cancel.
  if (asked.empty() && !Settings.characterSet.empty()) asked = NormaliseAskedText(Groups());
  return asked;
}

// Sounds the key and keeps its edges until Enter (the edges) or Escape
// (nothing).
std::optional<std::vector<TimedEdge>> KeyIt() {
  // Drops keys typed earlier, since a leftover Enter would end the keying at once.
  plat::FlushKeys();
  StartKeyEdgeRecording();
  for (;;) {
    const std::int64_t before = plat::MonotonicMs();
    PollManualKey();
    if (plat::KeyPressed()) {
      const std::uint8_t ch = plat::ReadKey();
      // Zero announces an extended key whose second byte follows. It must be read here, or a code
      // of 13 or 27 would pass for Enter or Escape.
      if (ch == 0) {
        plat::ReadKey();
      } else if (ch == kEscape || ch == kEnter) {
        // Recording stops for Escape as well, before its edges are discarded.
        std::vector<KeyEdge> edges = StopKeyEdgeRecording();
        if (ch == kEscape) return std::nullopt;
        std::vector<TimedEdge> out;
        // Times are counted from the first edge: 5000, 5060 and 5240 ms become 0, 60 and 240. With
        // no edges the loop body never runs, so front() is not called on an empty list.
        for (const KeyEdge& e : edges) out.push_back({static_cast<double>(e.ms - edges.front().ms), e.down});
        return out;
      }
      continue;
    }
    // A plain paddle held repeats its element at once; otherwise the next
    // change of the key or a key press ends the wait.
    const std::uint8_t s = GamePortButtons();
    // The clock must have moved since the top of this pass; otherwise the loop goes on to wait for
    // input instead of spinning.
    if (Settings.paddle && (s == 14 || s == 13) && plat::MonotonicMs() > before) continue;
    plat::WaitInput(-1);
  }
}

// The asked and read texts aligned, a character under a character, the
// read one green where it matches and red where not.
void ShowAlignment(const SendingReport& r) {
  std::string asked, read;
  std::vector<std::uint8_t> attrs;
  for (auto [a, b] : r.aligned) {
    asked += a != 0 ? a : ' ';
    read += b != 0 ? b : ' ';
    const bool mono = plat::VideoMode() == 7;
    // Mode 7 is monochrome, so there a match is bright and a mismatch is in reverse video.
    attrs.push_back(a == b ? (mono ? 0x0F : 0x0A) : (mono ? 0x70 : 0x4F));
  }
  const std::string askedLabel = Text(CoachText::kAsked, {""});
  const std::string readLabel = Text(CoachText::kRead, {""});
  TextAt(2, 3, askedLabel);
  TextAt(2, 4, readLabel);
  // The longer label sets the column for both rows, which keeps the characters under each other
  // even when the labels differ in length.
  const int col = 2 + static_cast<int>(std::max(askedLabel.size(), readLabel.size()));
  if (!r.asked) {
    TextAt(col, 4, r.readText, 0x0F);
    return;
  }
  TextAt(col, 3, asked, 0x0F);
  for (std::size_t i = 0; i < read.size(); ++i) TextAt(col + static_cast<int>(i), 4, std::string(1, read[i]), attrs[i]);
}

void ShowResult(const SendingReport& r) {
  ClearRows(2, plat::kScreenRows - 1);
  if (!r.keyed) {
    TextAt(2, 3, Text(CoachText::kNothingKeyed), 0x0E);
    return;
  }
  ShowAlignment(r);
  const CoachLines lines = DescribeSending(r);
  int row = 6;
  for (std::size_t i = 0; i < lines.errors.size(); ++i, ++row) {
    // The last error row becomes a count when not all fit. Ten errors show seven lines and then
    // "3" as the number left, while exactly eight are all listed.
    if (static_cast<int>(i) == kErrorRows - 1 && lines.errors.size() > static_cast<std::size_t>(kErrorRows)) {
      TextAt(2, row, Text(CoachText::kMoreErrors, {std::to_string(lines.errors.size() - i)}), 0x0E);
      break;
    }
    TextAt(2, row, lines.errors[i], 0x0E);
  }
  row = 15;
  for (const std::string& f : lines.figures) TextAt(2, row++, f, f == lines.figures.back() ? 0x0F : 0x07);
  row = 22;
  // Stops short of the bottom row, which holds the key hints.
  for (std::size_t i = 0; i < lines.verdicts.size() && row < plat::kScreenRows; ++i) TextAt(2, row++, lines.verdicts[i], 0x0B);
}

void KeepEdges(const std::vector<TimedEdge>& edges, const std::string& asked) {
  ClearRows(plat::kScreenRows - 1, plat::kScreenRows - 1);
  TextAt(2, plat::kScreenRows - 1, Text(CoachText::kAskFile), 0x0F);
  const int col = 2 + static_cast<int>(Text(CoachText::kAskFile).size());
  plat::Window(col, plat::kScreenRows - 1, plat::kScreenCols - 1, plat::kScreenRows - 1);
  plat::SetTextAttr(0x0F);
  std::optional<std::string> name = plat::ReadLineOrCancel(64);
  // Restored before the early return below, so a cancelled name does not leave output confined to
  // the prompt's row.
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  ClearRows(plat::kScreenRows - 1, plat::kScreenRows - 1);
  if (!name || name->empty()) return;
  errno = 0;
  const bool ok = plat::ReplaceFile(*name, FormatKeyEdges(edges, asked));
  // Taken straight after the write, before another call can change errno; it is shown only when
  // the write failed.
  const std::string why = errno != 0 ? std::strerror(errno) : "it could not be written";
  TextAt(2, plat::kScreenRows - 1, ok ? Text(CoachText::kSaved, {*name}) : Text(CoachText::kNotSaved, {*name, why}),
         ok ? 0x0A : 0x0E);
}

std::string KeyerLabel() { return Text(CoachText::kKeyerLabel); }

std::string KeyerValue() {
  // Indexed by the numeric value of the mode, so the order must follow KeyerMode; a new mode needs
  // its name here.
  const CoachText names[kKeyerModeCount] = {CoachText::kKeyerOff, CoachText::kKeyerIambicA, CoachText::kKeyerIambicB,
                                            CoachText::kKeyerUltimatic, CoachText::kKeyerBug};
  const std::string name = Text(names[static_cast<int>(LearningOptions.keyer)]);
  return LearningOptions.keyer == KeyerMode::kOff ? name : Text(CoachText::kKeyerInPaddleMode, {name});
}

void NextKeyerMode() {
  // The remainder wraps the last mode round to value 0.
  LearningOptions.keyer = static_cast<KeyerMode>((static_cast<int>(LearningOptions.keyer) + 1) % kKeyerModeCount);
}

const ExtraOptionRow kKeyerRow{KeyerLabel, KeyerValue, scan::kF5, NextKeyerMode};

}  // namespace

// The row is a constant that lives as long as the program, so the caller may keep the pointer and
// must not free it.
const ExtraOptionRow* KeyerOptionRow() { return &kKeyerRow; }

void SendingCoach() {
  HidePointer();
  SaveScreen();
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  plat::SetTextAttr(0x07);
  plat::ClrScr();
  TextAt(2, 1, Text(CoachText::kTitle), 0x0F);
  std::optional<std::string> asked = AskText();
  std::optional<std::vector<TimedEdge>> edges;
  // A cancelled and an empty text both leave edges unset, which skips the result as well.
  if (asked && !asked->empty()) {
    ClearRows(2, plat::kScreenRows);
    TextAt(2, 3, Text(CoachText::kKeyThis));
    TextAt(2, 5, *asked, 0x0F);
    KeysRow(Text(CoachText::kKeyNow));
    plat::BiosSetCursor(plat::kScreenRows, 0);
    edges = KeyIt();
  }
  if (edges) {
    ShowResult(CheckSending(*edges, *asked));
    KeysRow(Text(CoachText::kResultKeys));
    plat::BiosSetCursor(plat::kScreenRows, 0);
    const std::uint8_t ch = plat::ReadKey();
    if (ch == 0) plat::ReadKey();
    // Enter without any keying gives an empty list, not a cancel: the result is still shown, but
    // there is nothing to save.
    if ((ch == 's' || ch == 'S') && !edges->empty()) {
      KeepEdges(*edges, *asked);
      KeysRow(Text(CoachText::kAnyKey));
      const std::uint8_t again = plat::ReadKey();
      if (again == 0) plat::ReadKey();
    }
  }
  // Keys still queued are dropped so that they do not act on the screen being returned to.
  plat::FlushKeys();
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ShowPointer();
}
