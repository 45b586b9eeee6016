// SPDX-License-Identifier: GPL-3.0-or-later
// Files that only grow: a log of lines that must survive a crash or a full
// disk with every earlier line whole.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Writers take turns on the file (flock).  One that finds it held tries
// again every kAppendRetryMs for kAppendWaitMs at most, then gives up and
// adds nothing.  The program's own appends hold it only for one line and
// its fsync (milliseconds, a second on a slow disk), so that is enough for
// many copies checking at once; a lock held longer is another program
// keeping the file, and a person is not kept waiting for it.
inline constexpr int kAppendWaitMs = 5000;
inline constexpr int kAppendRetryMs = 25;

// Between two tries at the lock: waits kAppendRetryMs (the wait so far,
// waitedMs, is 0 the first time) and returns false to give up at once.
using AppendWait = std::function<bool(int waitedMs)>;

// The wait of a program without a terminal: sleeps, and never gives up
// early.
bool SleepBetweenTries(int waitedMs);

enum class Appended {
  kYes,
  kNo,     // the system's reason is in why
  kInUse,  // another program held the file all along, or the wait gave up
};

// Appends `line` and a line end to the regular file at path, creating it
// with `header` as its first line when it is new or empty.  A last line
// left without its end (a crash while writing) is ended first, so the new
// line never joins it; a write that fails part way is cut back off, so the
// file is as it was.  Never blocks on a pipe or device, nor for longer than
// kAppendWaitMs on another writer's lock (waiting as `wait` does).
Appended AppendLineWaiting(const std::string& path, std::string_view header, std::string_view line,
                           std::string& why, const AppendWait& wait);

// The same, waiting for a lock by sleeping.  False, with the reason in why,
// when nothing was added.
bool AppendLine(const std::string& path, std::string_view header, std::string_view line, std::string& why);

// The last maxBytes bytes of a regular file (all of it when smaller); cut is
// set when earlier bytes were left out.  nullopt when it is missing, not a
// regular file, or unreadable.
std::optional<std::string> ReadFileTail(const std::string& path, std::size_t maxBytes, bool& cut);

}  // namespace plat
