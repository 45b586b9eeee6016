// SPDX-License-Identifier: GPL-3.0-or-later
// What each backend (the real Linux one, the simulated PC of the tests)
// provides besides the devices: gathering input, waiting for it, drawing,
// the clock and the end of the program.
#pragma once
#include <cstdint>

namespace plat {

// Gathers whatever input is ready (terminal keys and pointer, game-port
// switches) into the key queue and the pointer state, without waiting.
void PumpInput();

// Draws the screen, then blocks until new input has been gathered or
// timeoutMs milliseconds have passed (-1: no limit).  Waiting code calls
// this instead of spinning.
void WaitInput(int timeoutMs);

// Draws the changes of the screen now.
void Present();

// Time of day, hundredths included.
void TimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths);

// Monotonic milliseconds, for timeouts.
std::int64_t MonotonicMs();

// Waits ms milliseconds.  Keys typed meanwhile stay queued.
void Delay(int ms);

// Ends the program at once with the exit code: the cleanup hooks run, the
// terminal is given back as it was found.
[[noreturn]] void Terminate(int code);

// Registers a cleanup hook run by Terminate and by the normal end (at most 8).
void AtTerminate(void (*hook)());
// Runs the registered hooks once (the normal end calls it).
void RunTerminateHooks();

}  // namespace plat
