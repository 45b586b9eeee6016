// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/server_cycles.h"

#include <algorithm>

namespace audio {

// Turns each timing reply into the moment its frame 0 would have been taken, and answers queries
// from the earliest such moment among the kept replies, rounding up to a whole frame.
void ServerCycles::Reply(Clock::time_point at, std::int64_t taken, int rate) {
  if (taken < 0 || rate <= 0) return;
  const auto before = std::chrono::nanoseconds(taken * 1000000000 / rate);
  replies_.push_back({at, at - before});
  while (!replies_.empty() && at - replies_.front().at > kKept) replies_.pop_front();
}

bool ServerCycles::NextUntaken(Clock::time_point now, int rate, std::int64_t* index) const {
  if (replies_.empty()) return false;
  Clock::time_point epoch = replies_.front().epoch;
  // Replies are queued by arrival, not by epoch, so the minimum needs a full scan.
  for (const Kept& r : replies_) epoch = std::min(epoch, r.epoch);
  const std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - epoch).count();
  *index = (ns * rate + 999999999) / 1000000000;
  return true;
}

}  // namespace audio
