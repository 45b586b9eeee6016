// SPDX-License-Identifier: GPL-3.0-or-later
// Random-group runs: the drawing of characters with the no-repeat rule, the
// preamble, and the run log of the last run.
#pragma once
#include <array>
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

// The next group character under the no-repeat rule (a set of fewer than
// three characters is drawn freely); updates the guard.
std::uint8_t NextGroupCharacter(RepeatGuard& guard);

// The next group character as the learning options ask: under the
// no-repeat rule (NextGroupCharacter) unless free drawing is chosen, and
// with the drill weights when weak characters are drilled.  Updates the
// guard either way.
std::uint8_t DrawGroupCharacter(RepeatGuard& guard);

// How often each byte of the set is drawn, relative to the others, while
// weak characters are drilled (1 for every byte when nothing is known).
void SetDrillWeights(const std::array<int, 256>& weights);
void ClearDrillWeights();

// True when the last run ended by itself at the length the learning
// options give, rather than by a key or click.
bool RunEndedByItsLength();

// Sends "VVV = "; false when a key stopped it (the key stays waiting).
bool SendPreamble();

// The character set of the last run of this session (empty before one):
// what the run log holds groups of.
std::string& LastRunSet();

// TEMP as stored followed directly by "zeltran.$$$".
std::string RunLogPath();

// F6.
void RandomGroupRun();

// The notice for a command that needs characters to draw from.
void ReportEmptyCharacterSet();
