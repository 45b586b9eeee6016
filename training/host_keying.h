// SPDX-License-Identifier: GPL-3.0-or-later
// Zeltran as the keyer of a logging program: what comes on the WinKeyer
// pseudo-terminal and to the keyer server is answered, and the text is
// keyed on the output device in use and shown in the send pane.  The
// command loop serves the links at its prompt; while it keys, the links
// are read between elements, so that a clear buffer or an abort stops the
// keying within one element, and an Escape from the keyboard stops it too.
#pragma once

// What the host keying keys one character with, in milliseconds: the
// marks, the gap after every mark, what is added after a character's last
// gap, and what a space adds after that.
struct MarkTiming {
  int dotMs = 0;
  int dashMs = 0;
  int gapMs = 0;
  int characterGapMs = 0;
  int wordGapMs = 0;
  bool operator==(const MarkTiming&) const = default;
};

// The timing at wpm words per minute (a dot of 1200 / wpm ms): weight per
// cent of a dot and its gap given to the mark (50 even), the dash ratio
// (50: three dots), a Farnsworth overall speed (0 for none; the gaps
// between characters and words are stretched so that the word PARIS takes
// 60 / farnsworth seconds), the keying compensation, and the contest word
// gap of 6 dots instead of 7.
MarkTiming TimingFor(int wpm, int weightPercent, int ratioPercent, int farnsworthWpm, int compensationMs,
                     bool contestSpacing);

// Answers what has come on the links and keys what they hold; returns when
// nothing is left to key (or an Escape stopped it), true when it keyed or
// left more of a flood of bytes to take at the next call.
// Nothing happens when neither link is open.
bool ServeHostLinks();

// Both keyers back to their state after power-up.
void ResetHostKeying();
