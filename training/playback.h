// Typed text, live keyboard sending and the playback of files.
#pragma once
#include <optional>
#include <string>

extern std::string RememberedText;
extern std::string LastGroupName;

void SendTypedText();  // F7
void LiveKeying();     // F8
void PlayGroupFile();  // Alt-F7
void ReplayRunLog();   // Alt-R

// Sends a file with the preamble, echoing it in the top pane.
void PlayFile(const std::string& path);

// The file-name prompt of the group-file commands; an empty answer takes
// the last name given.  Nothing when there is no name at all.
std::optional<std::string> AskGroupName();

// "GROUPS\" followed by the name, as a path of this system.
std::string GroupFilePath(const std::string& name);
