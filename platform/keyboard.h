// SPDX-License-Identifier: GPL-3.0-or-later
// The BIOS keyboard: a queue of (character, scan code) pairs read one byte
// at a time.  The key reads check for Ctrl-Break (platform/ctrl_break.h).
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

// A key is waiting.  Gathers new input first, without waiting.
bool KeyPressed();
// Reads one byte of a key, waiting for one if none is queued: an ordinary
// key gives its character; an extended key gives 0, then its scan code.
std::uint8_t ReadKey();
// An Escape key is among the waiting keys (new input is gathered first,
// without waiting); every key stays queued.
bool EscapeWaiting();
// Reads and discards every waiting key.
void FlushKeys();
// Keys waiting in the queue now; nothing is gathered first.
std::size_t KeysWaiting();
// Gathers new input; when a key whose character is ch waits at place from
// (from 0) of the queue or later, drops every waiting key up to and
// including the first such key, and the rest of a key half read, and
// returns true.
bool DropKeysThrough(std::uint8_t ch, std::size_t from);

// Backends put decoded keys here.
void PushKey(std::uint8_t ch, std::uint8_t scan);

// Empties the queue and forgets a pending Ctrl-Break.
void ResetKeyboard();

}  // namespace plat
