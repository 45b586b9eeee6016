// SPDX-License-Identifier: GPL-3.0-or-later
// The copy check and the history from the command line, for scripts and
// for a learner who copies away from the terminal.  Neither opens the
// terminal or any device.
#pragma once

// zeltran --check SENT COPY [--cpm N [--spacing S]]: prints the scored
// alignment; with --cpm the check is added to PROGRESS.CSV in the working
// folder (the speed heard is not otherwise known).  0 when scored; 1 for a
// wrong call, 2 for a file that cannot be read, 3 for one that is not a
// text to check, 4 when the record could not be added.
int RunCheckCommand(int argc, char** argv);

// zeltran --stats: the per-character table of PROGRESS.CSV, weakest first.
// 0, or 2 when there is no readable history.
int RunStatsCommand(int argc, char** argv);
