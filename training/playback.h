// SPDX-License-Identifier: GPL-3.0-or-later
// Typed text, live keyboard sending and the playback of files.
#pragma once
#include <optional>
#include <string>

#include "training/sent_text.h"

extern std::string RememberedText;
extern std::string LastGroupName;

void SendTypedText();  // F7
void LiveKeying();     // F8
void PlayGroupFile();  // Alt-F7
void ReplayRunLog();   // Alt-R

// Sends a file with the preamble, echoing it in the top pane; what it
// sends is kept for the check of the copy as the material given (and for
// random groups, the set they were drawn from, when known).
void PlayFile(const std::string& path, SentMaterial material, const std::string& set);

// The file-name prompt of the group-file commands; an empty answer takes
// the last name given.  Nothing when there is no name at all.
std::optional<std::string> AskGroupName();

// "GROUPS\" followed by the name, as a path of this system.
std::string GroupFilePath(const std::string& name);
