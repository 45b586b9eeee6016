// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/charset_menu.h"

#include <string>

#include "core/catalogue.h"
#include "core/message_names.h"
#include "core/read_number.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "screen/pointer.h"
#include "screen/screen.h"

namespace {

void Line(const std::string& text) {
  plat::Write(text);
  plat::WriteLn();
}

void EmptyRows(int n) {
  for (int i = 0; i < n; ++i) plat::WriteLn();
}

// Clears the menu's window and writes the header on rows 2 to 4.
void DrawHeader() {
  plat::ClrScr();
  EmptyRows(1);
  for (int m = msg::kMenuHeadingFirst; m <= msg::kMenuHeadingLast; ++m) Line(Message(m));
}

void DrawMenu() {
  DrawHeader();
  EmptyRows(2);
  for (int m = msg::kMenuItemFirst; m <= msg::kMenuItemLast; ++m) Line(Message(m));
  EmptyRows(1);
  plat::Write(Message(msg::kPressToGoOn));
}

// Waits, without spinning, for an extended key or a click on an item (or
// the right button); the menu's key is then in PendingCommand.
void WaitForSelection() {
  for (;;) {
    if (plat::KeyPressed()) {
      if (plat::ReadKey() == 0) break;  // an extended key: its scan code waits
      continue;                          // any other key is dropped
    }
    if (MenuClickMap()) break;
    plat::WaitInput(-1);
  }
  if (plat::KeyPressed()) PendingCommand = plat::ReadKey();
}

void SetCharacterSet(std::string_view set) { Settings.characterSet.assign(set); }

// F7 in the menu: a set of one's own, typed in full.
void TypeCharacterSet() {
  plat::GotoXY(14, 19);
  plat::Write(Message(msg::kOwnSetPrompt));
  std::string line = plat::ReadLine(kMaxCharacterSet);
  if (!line.empty()) Settings.characterSet = line;
}

// Removes every occurrence of each typed character, in the order typed,
// but never the last character of the set.
void RemoveCharacters(std::string& set, const std::string& typed) {
  for (char t : typed) {
    std::size_t pos = 0;
    while (pos < set.size()) {
      if (set[pos] == t && set.size() > 1) set.erase(pos, 1);
      else ++pos;
    }
  }
}

}  // namespace

void EditCharacterSet() {
  DrawHeader();
  EmptyRows(3);
  plat::Write(Message(msg::kAddCharactersPrompt));
  std::string add = plat::ReadLine(kMaxCharacterSet);
  if (!add.empty()) {
    std::string& set = Settings.characterSet;
    set += add;
    if (set.size() > kMaxCharacterSet) set.resize(kMaxCharacterSet);
  }
  plat::WriteLn();
  plat::Write(Message(msg::kRemoveCharactersPrompt));
  std::string remove = plat::ReadLine(kMaxCharacterSet);
  if (remove.empty()) return;
  RemoveCharacters(Settings.characterSet, remove);
}

void ChooseLesson() {
  DrawHeader();
  EmptyRows(3);
  Line(Message(msg::kLessonOrder));
  EmptyRows(1);
  Line(std::string(18, ' ') + std::string(LessonOrder) + "  (" + std::to_string(LessonOrder.size()) +
       ")");
  EmptyRows(1);
  Line(Message(msg::kCurrentSet));
  EmptyRows(1);
  plat::Write(std::string(13, ' '));
  plat::Write(Settings.characterSet);
  plat::Write(" (");
  plat::WriteNumber(static_cast<long>(Settings.characterSet.size()));
  Line(")");
  EmptyRows(1);
  plat::Write(Message(msg::kLessonSizePrompt));
  int n = ReadNumber();
  if (n >= 1) SetCharacterSet(LessonOrder.substr(0, static_cast<std::size_t>(n < 40 ? n : 40)));
}

void CharacterSetMenu() {
  HidePointer();
  SaveScreen();
  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  plat::TextBackground(ScreenColours.frameBackground);
  plat::TextColor(ScreenColours.frameText);
  DrawMenu();
  ShowPointer();
  plat::BiosSetCursor(plat::kScreenRows, 0);  // parked below the screen

  WaitForSelection();
  switch (PendingCommand) {
    case scan::kF1: SetCharacterSet(ExtendedSet); break;
    case scan::kF2: EditCharacterSet(); break;
    case scan::kF3: SetCharacterSet(StandardSet); break;
    case scan::kF4: SetCharacterSet(AlphanumericSet); break;
    case scan::kF5: SetCharacterSet(DigitSet); break;
    case scan::kF6: SetCharacterSet(LetterSet); break;
    case scan::kF7: TypeCharacterSet(); break;
    case scan::kF8: break;  // the set stays
    case scan::kF9: ChooseLesson(); break;
    default: break;  // F10 and Alt-X close the menu and then end the program
  }

  plat::FlushKeys();
  WaitButtonsReleased();
  HidePointer();
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ShowPointer();
}
