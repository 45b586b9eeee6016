// Random-group runs: the drawing of characters with the no-repeat rule, the
// preamble, and the run log of the last run.
#pragma once
#include <cstdint>
#include <string>

struct RepeatGuard {
  std::uint8_t last = ' ';
  std::uint8_t beforeLast = '!';
  int setLength = 0;
};

// A guard as every run starts it, for the current character set.
RepeatGuard NewRepeatGuard();

// The character at a uniformly random position of the character set, which
// must not be empty.
std::uint8_t RandomCharacter();

// The next group character under the no-repeat rule; updates the guard.
std::uint8_t NextGroupCharacter(RepeatGuard& guard);

// Sends "VVV = "; false when a key stopped it (the key stays waiting).
bool SendPreamble();

// TEMP as stored followed directly by "zeltran.$$$".
std::string RunLogPath();

// F6.
void RandomGroupRun();

// The notice for a command that needs characters to draw from.
void ReportEmptyCharacterSet();
