// SPDX-License-Identifier: GPL-3.0-or-later
// A run of words, calls or a QSO sent as a random-group run sends its
// groups: the preamble, the echo hidden while it plays, every byte kept
// for the check of the copy, a key or click stopping it.
#pragma once
#include <string>
#include <string_view>

// Sends the text (line ends as word gaps) and keeps it with its material
// ("words", "qso") for the check; true when it was sent to its end.
bool HiddenTextRun(std::string_view text, const std::string& material);
