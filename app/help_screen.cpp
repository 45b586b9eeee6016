// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/help_screen.h"

#include <array>
#include <cstdint>

#include "core/catalogue.h"
#include "core/message_names.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/host_links.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/random.h"
#include "platform/scan_codes.h"
#include "platform/video.h"
#include "scoring/path_texts.h"
#include "screen/pointer.h"
#include "screen/screen.h"

namespace {

// The idle screen writes into every cell of the 16 KB but the last one.
constexpr int kIdleCells = plat::kVideoCells - 1;
constexpr int kSpacesPerDot = 100;

// Run back to back without any pause, the repetitions would keep a whole
// core busy for as long as the screen is up.  The look is kept (one dot and a hundred blanks per repetition,
// tested for a key or click every repetition) but the pace is bounded:
// after every few repetitions the screen is drawn and the program waits for
// input a moment, about 400 repetitions a second in all.  A key or click
// ends the wait at once, so the screen still goes away at once.
constexpr int kRepetitionsPerPause = 8;
constexpr int kPauseMs = 20;

// The video BIOS cursor, page 0, on row 25 counted from 0: below the last
// row, where it is not drawn.
void ParkCursor() { plat::BiosSetCursor(plat::kScreenRows, 0); }

void SetCharacterByte(int cell, std::uint8_t ch) { plat::ActiveVideo()[2 * cell] = ch; }

bool KeyOrButton() { return plat::KeyPressed() || ButtonsPressed() != 0; }

}  // namespace

namespace {

// The first page: the catalogue's help, and on the free row below it the
// key to the second page.
void DrawFirstHelpPage() {
  plat::ClrScr();
  auto lines = [](int first, int last) {
    for (int m = first; m <= last; ++m) {
      plat::Write(Message(m));
      plat::WriteLn();
    }
  };
  // A message longer than a row wraps and pushes the rest down.
  plat::WriteLn();                                     // row 1
  lines(msg::kHelpTopFirst, msg::kHelpTopLast);        // rows 2-8
  plat::WriteLn();                                     // row 9
  lines(msg::kHelpBottomFirst, msg::kHelpBottomLast);  // rows 10-20
  plat::WriteLn();                                     // row 21
  plat::Write(Message(msg::kPressToGoOn));             // row 22
  // Row 24, or lower when a long message pushed the rest down; never so
  // low that the page would scroll.
  const int row = plat::WhereY() + 2;
  if (row <= plat::kScreenRows) {
    plat::GotoXY(1, row);
    plat::Write(Text(PathText::kHelpMore).substr(0, plat::kScreenCols - 1));
  }
}

// The second page: the keys the first does not name (the learner's, the
// editing keys of a prompt, the ones that act at any time).
void DrawSecondHelpPage() {
  plat::ClrScr();
  const std::pair<int, PathText> rows[] = {
      {2, PathText::kHelp2Title},    {4, PathText::kHelp2Learning}, {5, PathText::kHelp2AltC},
      {6, PathText::kHelp2AltP},     {7, PathText::kHelp2AltO},     {8, PathText::kHelp2AltU},
      {9, PathText::kHelp2InCheck},  {11, PathText::kHelp2Prompts}, {12, PathText::kHelp2Escape},
      {13, PathText::kHelp2Editing}, {15, PathText::kHelp2Always},  {16, PathText::kHelp2CtrlC},
      {17, PathText::kHelp2CtrlF6},  {19, PathText::kHelp2Operating}, {20, PathText::kHelp2Copying},
      {21, PathText::kHelp2AltG},    {22, PathText::kHelp2Close},
  };
  for (auto [row, text] : rows) {
    plat::GotoXY(1, row);
    plat::Write(Text(text).substr(0, plat::kScreenCols - 1));
  }
}

}  // namespace

void ShowHelpScreen() {
  WaitButtonsReleased();
  HidePointer();
  SaveScreen();

  plat::Window(1, 1, plat::kScreenCols, plat::kScreenRows);
  plat::TextBackground(ScreenColours.frameBackground);
  plat::TextColor(ScreenColours.frameText);
  DrawFirstHelpPage();
  ParkCursor();

  // PgDn turns to the second page and PgUp back; any other key, or a
  // click, closes the help.
  bool second = false;
  for (;;) {
    WaitKeyOrButton();
    if (ButtonsPressed() != 0 || plat::ReadKey() != 0) break;
    std::uint8_t code = plat::ReadKey();
    if (code == (second ? scan::kPgUp : scan::kPgDn)) {
      second = !second;
      if (second) DrawSecondHelpPage();
      else DrawFirstHelpPage();
      ParkCursor();
      continue;
    }
    break;
  }
  plat::FlushKeys();
  WaitButtonsReleased();

  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  RestoreScreen();
  ReturnToPane();
  ShowPointer();
}

void RunIdleScreen() {
  WaitButtonsReleased();
  SaveScreen();
  HidePointer();
  ParkCursor();

  int sincePause = 0;
  // A logging program that keys through the program ends it too: its text
  // is keyed at the prompt.
  while (!KeyOrButton() && !plat::HostTrafficWaiting()) {
    SetCharacterByte(plat::Random(kIdleCells), '.');
    for (int i = 0; i < kSpacesPerDot; ++i) SetCharacterByte(plat::Random(kIdleCells), ' ');
    if (++sincePause == kRepetitionsPerPause) {
      sincePause = 0;
      plat::WaitInput(kPauseMs);
    }
  }
  plat::FlushKeys();

  RestoreScreen();
  ReturnToPane();
  ShowPointer();
  WaitButtonsReleased();
}

void PrintScreenTop() {
  // Errors are not looked at while the rows go out: once a write has failed
  // the printer's error state makes the rest do nothing.
  const std::uint8_t* video = plat::ActiveVideo();
  std::array<std::uint8_t, plat::kScreenCols + 2> line{};
  for (int row = 0; row < 13; ++row) {
    for (int col = 0; col < plat::kScreenCols; ++col)
      line[col] = video[2 * (row * plat::kScreenCols + col)];
    line[plat::kScreenCols] = 0x0D;
    line[plat::kScreenCols + 1] = 0x0A;
    plat::PrinterWrite(line.data(), line.size());
  }
  plat::PrinterClearError();
}

void OpenPrinterDevice() {
  plat::PrinterOpen();
  plat::AtTerminate(ClosePrinterDevice);
}

void ClosePrinterDevice() { plat::PrinterClose(); }
