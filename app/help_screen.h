// SPDX-License-Identifier: GPL-3.0-or-later
// The three commands that work on the screen as a whole: the help screen
// (F1), the idle screen (End, and the idle timeout of the command loop) and
// the print of the top of the screen (F4), with the printer they print on.
#pragma once

// F1: the help text (messages 23 to 41) over the whole screen until a key or
// a click; then the screen, the current pane and its cursor as they were.
void ShowHelpScreen();

// End: dissolves the screen into blanks and scattered dots until a key or a
// click; then the screen, the current pane and its cursor as they were.
void RunIdleScreen();

// F4: rows 1 to 13 of the screen to the printer, each row's 80 character
// bytes followed by CR LF.  A printer that fails is not reported.
void PrintScreenTop();

// The PrinterDevice: opened once among the module start steps and kept
// open until the program ends; the close also runs when the program is
// ended early (Ctrl-Break, a signal).
void OpenPrinterDevice();
void ClosePrinterDevice();
