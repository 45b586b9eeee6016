// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/group_files.h"

#include <string>

#include "core/catalogue.h"
#include "core/message_names.h"
#include "core/read_number.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/line_input.h"
#include "screen/screen.h"
#include "training/playback.h"
#include "training/random_groups.h"

namespace {

// The run log of a run of many hours is still only kilobytes; anything far
// beyond that is not a run log.
constexpr std::size_t kRunLogLimit = 64u << 20;

// The group files' folder, made at the first save: a new working folder
// has none, and the save would otherwise fail with the file error.
void MakeGroupsFolder() { plat::MakeFolder("GROUPS"); }

}  // namespace

void GenerateGroupFile() {
  plat::WriteLn();
  plat::Write(Message(msg::kFileNamePrompt));
  std::optional<std::string> answer = plat::ReadLineOrCancel(255);
  if (!answer || answer->empty()) return;
  const std::string name = *answer;
  plat::Write(Message(msg::kGroupCountPrompt));
  std::optional<std::int16_t> count = ReadNumberOrCancel();
  if (!count) return;  // Escape: no file is written
  int groups = *count;
  if (groups >= 1 && Settings.characterSet.empty()) {
    ReportEmptyCharacterSet();
    return;
  }
  // The whole file is made first and then put in place, so a failure never
  // leaves part of it under the name.
  std::string data;
  RepeatGuard guard = NewRepeatGuard();
  if (groups >= 1) {
    data.reserve(static_cast<std::size_t>(groups) * 6);
    for (int g = 0; g < groups; ++g) {
      for (int i = 0; i < 5; ++i) data.push_back(static_cast<char>(DrawGroupCharacter(guard)));
      data.push_back(' ');
    }
  }
  MakeGroupsFolder();
  if (!plat::ReplaceFile(GroupFilePath(name), data)) {
    plat::Write(Message(msg::kFileError));
    plat::WriteLn();
  }
}

void SaveRunLog() {
  auto name = AskGroupName();
  if (!name) return;
  auto log = plat::ReadWholeFile(RunLogPath(), kRunLogLimit);
  if (!log) {
    plat::Write(Message(msg::kFileError));
    plat::WriteLn();
    return;
  }
  MakeGroupsFolder();
  plat::Write(plat::ReplaceFile(GroupFilePath(*name), *log) ? "OK." : Message(msg::kFileError));
  plat::WriteLn();
}

int ListGroupFiles() {
  EnterSendPane();
  plat::WriteLn();
  int listed = 0;
  if (auto names = plat::ListFolder("GROUPS")) {
    for (const std::string& n : *names) {
      if (n == "." || n == "..") continue;
      plat::Write(plat::Utf8ToCp437(n));
      plat::Write(" ");
      ++listed;
    }
  }
  EnterCommandPane();
  return listed;
}
