// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the command loop with its key table, and the end of the program.
#pragma once
#include <cstdint>
#include <string>

// Runs the command whose scan code is in PendingCommand.
void RunCommand(std::uint8_t code);

// The pointer is used unless the first parameter is exactly "/1"; args
// are the parameters after the program's name.
bool PointerWanted(int argc, const char* const* args);

// One whole run of the program: start-up, the command loop and the end.
// Returns the exit code (the catalogue's error number when it cannot be
// read).  args are the command-line parameters after the program name.
int RunProgram(int argc, const char* const* argv);

void CommandLoop();

// Why the last RunProgram could not start (empty when it did): one line
// naming the file and the cause, for the error report on stderr.
extern std::string StartupErrorText;
