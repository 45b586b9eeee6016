// SPDX-License-Identifier: GPL-3.0-or-later
// The electronic keyer behind the paddle: iambic A and B, Ultimatic and
// bug, with dot and dash memory.  Switch 0 is the dash paddle, switch 1 the
// dot paddle, as in the plain paddle mode.
#pragma once
#include "core/learning_options.h"

// Keys from the paddles closed now until both are open and nothing is
// remembered.  Every element is its exact number of dot lengths
// (Settings.dotMs) followed by one dot of silence, laid on the audio
// timeline; the paddles are read every 4 ms meanwhile.
//   iambic A   a squeeze alternates dots and dashes; a paddle closed anew
//              during an element is remembered and keyed after it, so a
//              squeeze let go ends with the element under way
//   iambic B   the same, but a paddle found closed at any time during an
//              element is remembered: a squeeze let go gets one element more
//   Ultimatic  a squeeze repeats the paddle closed last
//   bug        dots automatic, the dash paddle a hand key; a dot paddle
//              closed during a hand dash keys one dot after it
void RunKeyer(KeyerMode mode);
