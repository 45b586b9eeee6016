// SPDX-License-Identifier: GPL-3.0-or-later
// Alt-G, the sending coach: the learner keys a text shown on the screen
// with the hand key or the paddle, and the screen shows what was read
// against what was asked, each error, the figures of the fist and a score.
// The keyer's row of the learning options lives here too, with the
// coach's texts.
#pragma once
#include "scoring/progress_screen.h"

void SendingCoach();

// The paddle keyer's row of the learning options screen (F5 steps through
// off, iambic A, iambic B, Ultimatic and bug).
const ExtraOptionRow* KeyerOptionRow();
