// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 screen: title row, the send, command and status panes with
// their frame, the colour scheme, the remembered pane cursors, the whole-
// screen copy, and the logo, main and farewell pictures.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

struct ScreenColourScheme {
  int frameBackground = 6;
  int frameText = 14;
  int paneBackground = 0;
  int paneText = 15;
};
extern ScreenColourScheme ScreenColours;

// The text mode in force after start-up; the pictures select it again.
extern int StartupMode;

struct PanePosition {
  std::uint8_t col = 1;
  std::uint8_t row = 1;
};
struct PaneStateRecord {
  bool sendPaneCurrent = false;
  PanePosition sendCursor;
  PanePosition commandCursor;
};
extern PaneStateRecord PaneState;

// 8192 cells of character and attribute: the first 16 KB of video memory.
extern std::array<std::uint8_t, 16384> ScreenCopy;

// Text windows of the panes (screen columns and rows, from 1).
struct PaneWindow {
  int x1, y1, x2, y2;
};
constexpr PaneWindow kSendPane{3, 2, 74, 13};
constexpr PaneWindow kCommandPane{3, 15, 44, 24};
constexpr PaneWindow kStatusPane{54, 15, 78, 24};

void SelectColourScheme();
void DrawMainScreen();
void EnterSendPane();
void EnterCommandPane();
void EnterStatusPane();
void ReturnToPane();
void SaveScreen();
void RestoreScreen();
void DrawStatusPanel();
void DrawLogoScreen();
void DrawExitScreen();
void RestorePalette();

// Hides the echo: palette register 15 shows black until RestorePalette.
void HideBrightText();

// Start values of the screen's state.
void ResetScreenState();

// Straight into the screen's memory at (col, row), counted from 1, in
// `attr`: one character, or a text from there on; what falls off the
// screen is left out.
void PutAt(int col, int row, std::uint8_t ch, std::uint8_t attr = 0x07);
void TextAt(int col, int row, std::string_view text, std::uint8_t attr = 0x07);
