// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/material_run.h"

#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "screen/pointer.h"
#include "screen/screen.h"
#include "training/random_groups.h"
#include "training/sent_text.h"

// Sends a text byte by byte inside one transmission, echoing each byte and noting it for the later
// check. The old record is cleared before anything is sent, and the palette and command pane come
// back on every path, stopped or not.
bool HiddenTextRun(std::string_view text, const std::string& material) {
  ForgetSentText();
  NoteRunMaterial(material);
  EnterSendPane();
  BeginTransmission();
  plat::WriteLn();
  plat::WriteLn();
  if (Settings.hideText) HideBrightText();
  bool whole = SendPreamble();
  if (whole) {
    plat::WriteLn();
    for (char c : text) {
      const auto b = static_cast<std::uint8_t>(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
      SendAndEcho(b);
      NoteSent(b);
      // Tested after the byte is noted, so a key during the last byte still returns false.
      if (plat::KeyPressed() || MainClickMap()) {
        whole = false;
        break;
      }
    }
  }
  while (MainClickMap()) plat::WaitInput(100);
  plat::FlushKeys();
  EndTransmission();
  RestorePalette();
  EnterCommandPane();
  return whole;
}
