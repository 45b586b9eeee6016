// SPDX-License-Identifier: GPL-3.0-or-later
// Group files in the GROUPS folder: made in advance, kept from a run, listed.
#pragma once

void GenerateGroupFile();  // Alt-F6
void SaveRunLog();         // Alt-S
// Alt-D; how many files it listed (none: the folder is empty or missing).
int ListGroupFiles();
