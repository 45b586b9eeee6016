// SPDX-License-Identifier: GPL-3.0-or-later
// Alt-W and Alt-Q: a run of words from the word list, or one QSO, each
// limited to the characters of the set in force (a lesson's set gives the
// lesson's words), sent hidden; a run heard to its end goes straight on to
// the check of the copy, which scores whole words beside characters.
#pragma once

// The words of a word run: the learning options' run length in groups
// when one is set, else this many.
inline constexpr int kWordsPerRun = 50;

void WordRun();  // Alt-W
void QsoRun();   // Alt-Q
