// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen/screen.h"

#include <cstring>
#include <string>

#include "core/catalogue.h"
#include "core/message_names.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "screen/artwork.h"
#include "screen/pointer.h"

// Draws the text screen and moves the cursor between its panes. One text window is in force at a
// time, so entering the send or command pane files the cursor of the other in PaneState, sets the
// new window and puts back the cursor filed for it. The status pane has no filed cursor: it is
// entered for a redraw, and ReturnToPane then goes back to the pane that sendPaneCurrent names.
// SaveScreen and RestoreScreen share the one ScreenCopy, so a second save overwrites the first.
ScreenColourScheme ScreenColours;
int StartupMode = 3;
PaneStateRecord PaneState;
std::array<std::uint8_t, 16384> ScreenCopy{};

namespace {

const std::string kTitleBanner = std::string(9, ' ') + "Zeltran " ZELTRAN_VERSION;

void SetWindow(const PaneWindow& w) { plat::Window(w.x1, w.y1, w.x2, w.y2); }

PanePosition CursorNow() {
  return PanePosition{static_cast<std::uint8_t>(plat::WhereX()),
                      static_cast<std::uint8_t>(plat::WhereY())};
}

void GotoPosition(const PanePosition& p) { plat::GotoXY(p.col, p.row); }

// Must run before the window changes, while the cursor still belongs to the pane being left.
void FileCursorForCurrentPane() {
  if (PaneState.sendPaneCurrent) PaneState.sendCursor = CursorNow();
  else PaneState.commandCursor = CursorNow();
}

// Mode 7 is the monochrome text mode, whose video memory lies in a segment of its own.
std::uint16_t ScreenSegment() {
  return plat::VideoMode() == 7 ? plat::kMonoSegment : plat::kColourSegment;
}

// 79 characters and a space fill a row of 80; without the space the band stops one column short of
// the edge.
std::string Band(char c, bool trailingSpace = true) {
  std::string s(79, c);
  if (trailingSpace) s.push_back(' ');
  return s;
}

}  // namespace

// A mode not listed leaves the colours as they were.
void SelectColourScheme() {
  switch (plat::VideoMode()) {
    case 2: ScreenColours = {7, 15, 0, 15}; break;
    case 3: ScreenColours = {6, 14, 0, 15}; break;
    case 7: ScreenColours = {7, 0, 0, 7}; break;
    default: break;
  }
}

void DrawMainScreen() {
  plat::TextMode(StartupMode);
  plat::TextBackground(ScreenColours.frameBackground);
  plat::TextColor(ScreenColours.frameText);
  plat::ClrScr();
  ShowPointer();
  plat::Write(kTitleBanner);
  plat::WriteLn();
  plat::Window(2, 2, 79, 13);
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.paneText);
  plat::ClrScr();
  // The areas cleared are wider than the text windows of the panes (here columns 52-79 against
  // 54-78), which leaves a margin between text and frame.
  plat::Window(52, 15, 79, 24);
  plat::ClrScr();
  plat::Window(2, 15, 49, 24);
  plat::ClrScr();
  SetWindow(kCommandPane);
}

// Call it with the command pane in force: the present cursor is filed as the command pane's
// without a look at sendPaneCurrent.
void EnterSendPane() {
  PaneState.commandCursor = CursorNow();
  SetWindow(kSendPane);
  GotoPosition(PaneState.sendCursor);
  PaneState.sendPaneCurrent = true;
}

// The mirror of EnterSendPane: the present cursor is filed as the send pane's, so the send pane
// should be the one in force.
void EnterCommandPane() {
  PaneState.sendCursor = CursorNow();
  SetWindow(kCommandPane);
  GotoPosition(PaneState.commandCursor);
  PaneState.sendPaneCurrent = false;
}

// Leaves sendPaneCurrent alone, so that ReturnToPane still knows which pane to go back to.
void EnterStatusPane() {
  FileCursorForCurrentPane();
  SetWindow(kStatusPane);
}

void ReturnToPane() {
  if (PaneState.sendPaneCurrent) {
    SetWindow(kSendPane);
    GotoPosition(PaneState.sendCursor);
  } else {
    SetWindow(kCommandPane);
    GotoPosition(PaneState.commandCursor);
  }
}

void SaveScreen() {
  FileCursorForCurrentPane();
  std::memcpy(ScreenCopy.data(), plat::VideoSegment(ScreenSegment()), ScreenCopy.size());
}

void RestoreScreen() {
  std::memcpy(plat::VideoSegment(ScreenSegment()), ScreenCopy.data(), ScreenCopy.size());
  // The copy holds cells only; window and cursor have to be set again from PaneState.
  ReturnToPane();
}

// May be called from the send or the command pane, which gets its window and cursor back at the
// end.
void DrawStatusPanel() {
  EnterStatusPane();
  plat::ClrScr();
  plat::WriteLn();
  auto valueLine = [](int before, long value, int after) {
    plat::Write(Message(before));
    plat::WriteNumber(value);
    plat::Write(Message(after));
    plat::WriteLn();
  };
  valueLine(msg::kSpeedBefore, Settings.cpm, msg::kSpeedAfter);
  valueLine(msg::kToneBefore, Settings.toneHz, msg::kToneAfter);
  valueLine(msg::kSpacingBefore, Settings.spacing, msg::kSpacingAfter);
  valueLine(msg::kDeviceBefore, Settings.device, msg::kDeviceAfter);
  plat::WriteLn();
  plat::Write(Settings.characterSet);
  plat::WriteLn();
  ReturnToPane();
}

void DrawLogoScreen() {
  plat::TextMode(StartupMode);
  plat::TextBackground(ScreenColours.paneBackground);
  plat::TextColor(ScreenColours.frameBackground);
  plat::WriteLn();
  for (char c : {'\xB0', '\xB1', '\xB2', '\xDB'}) plat::Write(Band(c));
  plat::Write(std::string(80, ' '));
  for (const char* row : kLogoLetters) plat::Write(row);
  plat::Write(std::string(80, ' '));
  for (char c : {'\xDB', '\xB2', '\xB1'}) plat::Write(Band(c));
  plat::Write(Band('\xB0', false));
  plat::WriteLn();
  plat::WriteLn();
  plat::GotoXY(1, 4);
  // A cursor blinking in the second band is no part of the picture.
  plat::BiosSetCursor(plat::kScreenRows, 0);
  WaitKeyOrButton();
  // A button still held would otherwise be taken for a click on the next screen, and the key that
  // ended the wait for a command.
  WaitButtonsReleased();
  plat::FlushKeys();
}

void DrawExitScreen() {
  plat::TextMode(StartupMode);
  for (const char* row : kFarewell) plat::Write(row);
  plat::Write(std::string(80, ' '));
}

void RestorePalette() {
  // With the text not hidden there is nothing to undo, and palette and colour stay untouched.
  if (!Settings.hideText) return;
  plat::BiosSetPalette(15, 0xFF);
  plat::TextColor(ScreenColours.paneText);
}

// The echo is hidden through palette register 15.  In the monochrome mode
// pane text is colour 7, which the register does not reach: there the echo
// is drawn in colour 15 while it is hidden (and shows bright once the
// palette is restored), so that hidden text is hidden in every mode.
void HideBrightText() {
  plat::BiosSetPalette(15, 0);
  plat::TextColor(15);
}

void ResetScreenState() {
  ScreenColours = ScreenColourScheme{};
  PaneState = PaneStateRecord{};
  // Takes the mode now in force as the one the pictures select again, so call it before anything
  // changes the mode.
  StartupMode = plat::VideoMode();
}

void PutAt(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  // Without this check a column past the edge would land in the next row, and a row past the end
  // outside the screen.
  if (col < 1 || col > plat::kScreenCols || row < 1 || row > plat::kScreenRows) return;
  std::uint8_t* video = plat::ActiveVideo();
  // Two bytes a cell, character first: on 80 columns, column 3 of row 2 is cell 82, bytes 164 and
  // 165.
  const int cell = (row - 1) * plat::kScreenCols + (col - 1);
  video[2 * cell] = ch;
  video[2 * cell + 1] = attr;
}

// Text is cut at the right edge, not wrapped: five characters from column 78 show three.
void TextAt(int col, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t k = 0; k < text.size(); ++k)
    PutAt(col + static_cast<int>(k), row, static_cast<std::uint8_t>(text[k]), attr);
}
