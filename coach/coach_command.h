// SPDX-License-Identifier: GPL-3.0-or-later
// zeltran --coach EDGES [--expect TEXT]: grades a file of key edges without
// a terminal or any device, printing what it read and the figures, one per
// line.  0 when graded; 1 for a wrong call, 2 for a file that cannot be
// read, 3 for one that is not a file of edges.
#pragma once

int RunCoachCommand(int argc, char** argv);
