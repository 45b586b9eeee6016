// SPDX-License-Identifier: GPL-3.0-or-later
// Band conditions around a random-group run: on from its start to its end
// when the learning options ask for them and the output sounds on the
// sound card (the speaker and the DAC devices), and noted with what the run
// sent, so that its check is filed under them.
#pragma once

// At the start of the run (after ForgetSentText).
void BeginRunConditions();
// At its end, however it ends.
void EndRunConditions();
