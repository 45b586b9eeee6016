// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue's seventy messages by name, for Message(): what each says
// or where it is shown.  Their numbers are their lines in ZELTRAN.ZLT, so
// a number here never changes; the texts after the seventy are in blocks
// of their own (text_blocks.h).
#pragma once

namespace msg {

inline constexpr int kSoundCardAt = 1;  // the start-up report; the port follows
inline constexpr int kFirstHint = 2;    // once, before the first prompt

// The status panel's value lines: the text before the value and after it.
inline constexpr int kSpeedBefore = 3;
inline constexpr int kToneBefore = 4;
inline constexpr int kSpacingBefore = 5;
inline constexpr int kDeviceBefore = 6;
inline constexpr int kSpeedAfter = 7;
inline constexpr int kToneAfter = 8;
inline constexpr int kSpacingAfter = 9;
inline constexpr int kDeviceAfter = 10;

// The character-set menu: its heading (three lines) and its items F1 to F9.
inline constexpr int kMenuHeadingFirst = 11;
inline constexpr int kMenuHeadingLast = 13;
inline constexpr int kMenuItemFirst = 14;
inline constexpr int kMenuItemLast = 22;

// The help screen's two blocks of lines.
inline constexpr int kHelpTopFirst = 23;
inline constexpr int kHelpTopLast = 29;
inline constexpr int kHelpBottomFirst = 30;
inline constexpr int kHelpBottomLast = 40;

inline constexpr int kPressToGoOn = 41;    // the last line of the help screen and the menu
inline constexpr int kOwnSetPrompt = 42;   // menu F7
// 43 to 45 are reserved and never shown.
inline constexpr int kMaximum = 46;        // before a limit such as " 250 cpm."
inline constexpr int kMinimum = 47;
inline constexpr int kSpacingPrompt = 48;  // Alt-F1
inline constexpr int kSpeedPrompt = 49;    // F2
inline constexpr int kTonePrompt = 50;     // Alt-F2
inline constexpr int kDeviceList = 51;     // F9: the devices, on two lines
inline constexpr int kDevicePrompt = 52;
inline constexpr int kNoKeyerDaemon = 53;  // device 5
inline constexpr int kKeyerSays = 54;      // device 5: the keyer's own text follows
inline constexpr int kFileNamePrompt = 55;
inline constexpr int kFileError = 56;
inline constexpr int kGroupCountPrompt = 57;  // Alt-F6
inline constexpr int kAddCharactersPrompt = 58;     // menu F2
inline constexpr int kRemoveCharactersPrompt = 59;
inline constexpr int kLessonOrder = 60;       // menu F9
inline constexpr int kCurrentSet = 61;
inline constexpr int kLessonSizePrompt = 62;
inline constexpr int kPaddleOn = 63;          // Alt-0
inline constexpr int kPaddleOff = 64;
// Shift-F10: the ports on one line, each text before its number.
inline constexpr int kPortsController = 65;
inline constexpr int kPortsKeying = 66;
inline constexpr int kPortsDac = 67;
inline constexpr int kDacPortPrompt = 68;
inline constexpr int kKeyingPortPrompt = 69;
inline constexpr int kControllerPortPrompt = 70;

}  // namespace msg
