// SPDX-License-Identifier: GPL-3.0-or-later
// A character new to the learner, heard on its own before the first run of
// the lesson that adds it.
#pragma once

// How often the new character sounds.
inline constexpr int kNewCharacterPlays = 5;

// Shows lesson N's new character (the Nth of the lesson order) with its
// code in the send pane and sends it alone, kNewCharacterPlays times with
// a word space after each.  A key ends it after the character it is on
// and is left to the command loop: the command it names runs at once.
// On a device that keys outside equipment (3, 4, 5) nothing is keyed: the
// character is shown, and the learner hears it in the lesson's runs.
void IntroduceCharacter(int lesson);
