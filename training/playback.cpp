// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/playback.h"

#include <cstdio>

#include "core/catalogue.h"
#include "core/message_names.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "screen/screen.h"
#include "training/random_groups.h"
#include "training/sent_text.h"

std::string RememberedText;
std::string LastGroupName;

void SendTypedText() {
  plat::Write(">>");
  std::string line = plat::ReadLine(255);
  // An empty answer sends the remembered line again, or no characters if that is empty too.
  if (!line.empty()) RememberedText = line;
  EnterSendPane();
  plat::WriteLn();
  BeginTransmission();
  for (char c : RememberedText) SendAndEcho(static_cast<std::uint8_t>(c));
  EndTransmission();
  plat::WriteLn();
  EnterCommandPane();
}

void LiveKeying() {
  EnterSendPane();
  plat::WriteLn();
  plat::Write(">");
  BeginTransmission();
  for (;;) {
    std::uint8_t b = plat::ReadKey();
    if (b == 0x1B) break;
    // Keys pressed while this character is sent queue behind these.
    std::size_t waiting = plat::KeysWaiting();
    if (b == '`') {
      // With an empty set the backquote sends nothing, where RandomCharacter would give a space.
      if (!Settings.characterSet.empty()) SendAndEcho(RandomCharacter());
    } else {
      SendAndEcho(b);
    }
    // Escape pressed meanwhile ends the keying now, not after everything
    // queued before it (a held key's repeats fill the queue much faster
    // than Morse empties it): the keys before it are dropped.
    if (plat::DropKeysThrough(0x1B, waiting)) break;
  }
  EndTransmission();
  EnterCommandPane();
}

std::optional<std::string> AskGroupName() {
  plat::WriteLn();
  plat::Write(Message(msg::kFileNamePrompt));
  std::optional<std::string> answer = plat::ReadLineOrCancel(255);
  if (!answer) return std::nullopt;  // Escape leaves the prompt
  std::string name = *answer;
  if (name.empty()) name = LastGroupName;
  if (name.empty()) return std::nullopt;
  LastGroupName = name;
  return name;
}

std::string GroupFilePath(const std::string& name) { return plat::HostPath("GROUPS\\" + name); }

void PlayFile(const std::string& path, SentMaterial material, const std::string& set) {
  std::FILE* f = plat::OpenRegularFile(path);
  bool failed = f == nullptr;
  ForgetSentText();
  NoteSentMaterial(material, set);
  EnterSendPane();
  plat::WriteLn();
  plat::WriteLn();
  if (Settings.hideText) HideBrightText();
  if (f) {
    if (!SendPreamble()) {
      EnterCommandPane();
      RestorePalette();
      plat::FlushKeys();
      std::fclose(f);
      return;
    }
    plat::WriteLn();
    for (;;) {
      int c = std::fgetc(f);
      if (c == EOF) {
        if (std::ferror(f)) failed = true;
        break;
      }
      SendMorse(static_cast<std::uint8_t>(c));
      NoteSent(static_cast<std::uint8_t>(c));
      plat::WriteChar(static_cast<std::uint8_t>(c));
      if (plat::KeyPressed()) break;
    }
    if (std::fclose(f) != 0) failed = true;
  }
  if (failed) {
    plat::Write(Message(msg::kFileError));
    plat::WriteLn();
  }
  EnterCommandPane();
  RestorePalette();
  plat::FlushKeys();
}

void PlayGroupFile() {
  if (auto name = AskGroupName()) PlayFile(GroupFilePath(*name), SentMaterial::kFile, {});
}

// The run log holds random groups: of the set of this session's last run,
// or of a set not known when it is an earlier session's.
void ReplayRunLog() { PlayFile(RunLogPath(), SentMaterial::kGroups, LastRunSet()); }
