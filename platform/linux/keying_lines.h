// SPDX-License-Identifier: GPL-3.0-or-later
// The keying lines of the serial ports (DTR and RTS) changed at their
// place on the audio timeline: a change the program makes while its waits
// run ahead of the device is held back until the timeline reaches the
// cursor, so that the lines are keyed at exact intervals however early or
// unevenly each wait happens to end; a change made from idle (a hand key,
// the first change of a transmission) goes at once.
#pragma once
#include <cstdint>
#include <vector>

namespace plat {

// Sets DTR and RTS of COM com, whose tty is fd, at the timeline's cursor.
// Changes of one port are made in the order they were asked for.
void KeyLines(int com, int fd, bool dtr, bool rts);

// Makes every change of COM com that is still held back now (before a
// byte is written to the port, or the port is closed).
void FlushKeyedLines(int com);

// The system's error number of the first change of COM com's lines that
// its tty refused since the last call, 0 for none.  A tty without modem
// lines (ENOTTY: a pseudo-terminal) refuses nothing.
int TakeKeyingRefusal(int com);

// For tests and benchmarks: each change as given to the tty, with the
// CLOCK_MONOTONIC time it was due at and the time at which the kernel
// returned from setting it.  A pseudo-terminal has no modem lines to read
// back, so this is the nearest the program can see of when a line changed.
struct KeyedLineChange {
  int com = 0;
  bool dtr = false;
  bool rts = false;
  std::int64_t dueNs = 0;
  std::int64_t ns = 0;
};
void RecordKeyedLines(bool on);
// The thread that makes the held changes got the real-time class.
bool KeyingInRealTime();
std::vector<KeyedLineChange> TakeKeyedLines();

}  // namespace plat
