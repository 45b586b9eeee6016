// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/random_groups.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/learning_options.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "training/run_conditions.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/notice_texts.h"
#include "training/sent_text.h"

RepeatGuard NewRepeatGuard() {
  RepeatGuard g;
  g.setLength = static_cast<int>(Settings.characterSet.size());
  return g;
}

std::uint8_t RandomCharacter() {
  const std::string& set = Settings.characterSet;
  if (set.empty()) return ' ';
  return static_cast<std::uint8_t>(set[static_cast<std::size_t>(plat::Random(static_cast<int>(set.size())))]);
}

namespace {

// Fewer than three characters cannot keep a character from both of the two
// before it: the rule would turn them into one fixed pattern (abba abba),
// which teaches the pattern rather than the sounds.  They are drawn freely.
bool Accepted(const RepeatGuard& g, std::uint8_t c) {
  if (g.setLength < 3) return true;
  if (g.setLength <= 4) return c != g.last;
  return c != g.last && c != g.beforeLast;
}

}  // namespace

std::uint8_t NextGroupCharacter(RepeatGuard& g) {
  // A set that offers no acceptable character (one character, or all the
  // same) would make the draw endless: its characters are then taken as
  // they come.
  const std::string& set = Settings.characterSet;
  bool any = std::any_of(set.begin(), set.end(),
                         [&](char c) { return Accepted(g, static_cast<std::uint8_t>(c)); });
  std::uint8_t c = RandomCharacter();
  while (any && !Accepted(g, c)) c = RandomCharacter();
  g.beforeLast = g.last;
  g.last = c;
  return c;
}

namespace {

std::array<int, 256> DrillWeights{};
bool Drilling = false;
bool EndedByLength = false;

// A byte of the set drawn by position, each position weighted by the drill
// weight of its byte.
std::uint8_t WeightedCharacter() {
  const std::string& set = Settings.characterSet;
  long total = 0;
  for (char c : set) total += DrillWeights[static_cast<std::uint8_t>(c)];
  if (total <= 0 || total > 0x7FFFFFFF) return RandomCharacter();
  long r = plat::Random(static_cast<int>(total));
  for (char c : set) {
    r -= DrillWeights[static_cast<std::uint8_t>(c)];
    if (r < 0) return static_cast<std::uint8_t>(c);
  }
  return static_cast<std::uint8_t>(set.back());
}

}  // namespace

void SetDrillWeights(const std::array<int, 256>& weights) {
  DrillWeights = weights;
  Drilling = true;
}

void ClearDrillWeights() { Drilling = false; }

bool RunEndedByItsLength() { return EndedByLength; }

std::uint8_t DrawGroupCharacter(RepeatGuard& g) {
  bool drill = Drilling && LearningOptions.drillWeak;
  if (!LearningOptions.freeDraw && !drill) return NextGroupCharacter(g);
  const std::string& set = Settings.characterSet;
  std::uint8_t c = drill ? WeightedCharacter() : RandomCharacter();
  if (!LearningOptions.freeDraw) {
    bool any = std::any_of(set.begin(), set.end(),
                           [&](char x) { return Accepted(g, static_cast<std::uint8_t>(x)); });
    while (any && !Accepted(g, c)) c = WeightedCharacter();
  }
  g.beforeLast = g.last;
  g.last = c;
  return c;
}

bool SendPreamble() {
  for (char c : std::string_view("VVV = ")) {
    SendAndEcho(static_cast<std::uint8_t>(c));
    if (plat::KeyPressed()) return false;
  }
  return true;
}

std::string& LastRunSet() {
  static std::string set;
  return set;
}

std::string RunLogPath() {
  // TEMP is this system's own spelling of a path: used exactly as stored.
  return plat::TempFolder() + "zeltran.$$$";
}

void ReportEmptyCharacterSet() {
  plat::WriteLn();
  plat::Write("The character set is empty: choose one with F3.");
  plat::WriteLn();
}

namespace {

// The run log of one run.  A log that cannot be created or written is not
// left behind half-written: it is removed, so that replaying or saving the
// run reports the file error instead of offering part of a run.  What is at
// the path and is not this run's own file (a folder, a FIFO, a file that
// cannot be written, the log another copy of the program is writing, a
// symbolic link, a file of another user or with other names) is left as
// it is.  The run goes on without a log, and says so once it ends.
class RunLog {
 public:
  RunLog() : path_(RunLogPath()), file_(plat::OpenHeldForWriting(path_, error_)) {}
  ~RunLog() { Close(); }
  // One run, one open file: never copied, so the file is closed once.
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
  void Append(std::uint8_t c) {
    if (file_ && error_ == 0 && std::fputc(c, file_) == EOF) error_ = errno;
  }
  // Closes the log; the one-line notice of a run that was not logged, or
  // an empty text.
  std::string Close() {
    if (file_) {
      plat::CloseHeldFile(file_, path_, error_);
      file_ = nullptr;
    }
    if (error_ == 0 || reported_) return "";
    reported_ = true;
    if (error_ == EWOULDBLOCK) return "Run log in use by another copy: not kept.";
    if (error_ == plat::kHeldIsLink) return Text(NoticeText::kRunLogIsLink);
    if (error_ == plat::kHeldNotOwn) return Text(NoticeText::kRunLogNotOwn);
    if (error_ == plat::kHeldHasOtherNames) return Text(NoticeText::kRunLogHasOtherNames);
    if (error_ == EINVAL) return "Run not logged: not a regular file";
    return std::string("Run not logged: ") + std::strerror(error_);
  }

 private:
  std::string path_;
  int error_ = 0;
  std::FILE* file_;
  bool reported_ = false;
};

// Ends the run's log and writes its notice, if any, in the command pane.
void CloseRunLog(RunLog& log) {
  std::string notice = log.Close();
  if (notice.empty()) return;
  plat::WriteLn();
  plat::WriteWrapped(notice);
  plat::WriteLn();
}

bool StopRequested() { return plat::KeyPressed() || MainClickMap(); }

}  // namespace

void RandomGroupRun() {
  if (Settings.characterSet.empty()) {
    ReportEmptyCharacterSet();
    return;
  }
  RunLog log;
  ForgetSentText();
  NoteSentMaterial(SentMaterial::kGroups, Settings.characterSet);
  LastRunSet() = Settings.characterSet;
  EndedByLength = false;
  RepeatGuard guard = NewRepeatGuard();
  EnterSendPane();
  BeginTransmission();
  BeginRunConditions();
  plat::WriteLn();
  plat::WriteLn();
  if (Settings.hideText) HideBrightText();
  if (!SendPreamble()) {
    EndRunConditions();
    EndTransmission();
    EnterCommandPane();
    RestorePalette();
    CloseRunLog(log);
    return;
  }
  plat::WriteLn();
  const int groupLimit = LearningOptions.runGroups;
  const std::int64_t endMs =
      LearningOptions.runMinutes > 0 ? plat::MonotonicMs() + LearningOptions.runMinutes * 60000LL : -1;
  int groups = 0;
  do {
    for (int position = 1; position <= 5; ++position) {
      std::uint8_t c = DrawGroupCharacter(guard);
      SendAndEcho(c);
      log.Append(c);
      NoteSent(c);
      if (StopRequested()) break;
    }
    SendAndEcho(' ');
    log.Append(' ');
    NoteSent(' ');
    ++groups;
    if ((groupLimit > 0 && groups >= groupLimit) || (endMs >= 0 && plat::MonotonicMs() >= endMs)) {
      EndedByLength = !StopRequested();
      break;
    }
  } while (!StopRequested());
  while (MainClickMap()) plat::WaitInput(100);
  plat::FlushKeys();
  EndRunConditions();
  EndTransmission();
  RestorePalette();
  EnterCommandPane();
  CloseRunLog(log);
}
