// SPDX-License-Identifier: GPL-3.0-or-later
// Where a sound server that takes a stream's samples in whole processing
// cycles, and never gives them back (PipeWire's pulse service), has got to.
// Its timing replies tell how many frames it had taken when it replied;
// each is of the last cycle it ran before the reply, so the time a reply
// puts the stream's first frame at can only be late, by up to a cycle.
// The earliest of the recent replies is where the cycles start: from it,
// the frames taken grow with the clock, and what lies beyond cannot have
// been taken yet.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>

namespace audio {

class ServerCycles {
 public:
  using Clock = std::chrono::steady_clock;

  // Replies older than this are let go, so that the sound card's clock
  // drifting from this machine's does not add up.
  static constexpr auto kKept = std::chrono::milliseconds(1500);

  // A reply: at `at` the server had taken `taken` frames at `rate` a second.
  void Reply(Clock::time_point at, std::int64_t taken, int rate);
  // Forgets every reply (the stream was stopped or flushed).
  void Clear() { replies_.clear(); }
  bool Known() const { return !replies_.empty(); }
  // The first frame the server cannot have taken at `now`; false while no
  // reply is known.
  bool NextUntaken(Clock::time_point now, int rate, std::int64_t* index) const;

 private:
  struct Kept {
    Clock::time_point at;     // when the reply was made
    Clock::time_point epoch;  // when by it the first frame would have been taken
  };
  std::deque<Kept> replies_;
};

}  // namespace audio
