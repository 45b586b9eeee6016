// Start-up, the command loop with its key table, and the end of the program.
#pragma once
#include <cstdint>
#include <string>

// Scan code of the command to run.
extern std::uint8_t PendingCommand;
// Seconds since midnight at which the current wait at the prompt began.
extern std::uint32_t IdleStamp;
constexpr std::uint32_t IdleTimeout = 45;

// The time of day last read by the wait.
struct TimeOfDayReading {
  std::uint16_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};
extern TimeOfDayReading LastTimeOfDay;

std::uint32_t SecondsSinceMidnight(const TimeOfDayReading& t);
TimeOfDayReading ReadTimeOfDay();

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
