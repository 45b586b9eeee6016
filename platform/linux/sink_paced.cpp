// SPDX-License-Identifier: GPL-3.0-or-later
// The output paced by the monotonic clock: none, wav: (sink_wav.cpp), and
// the silence that stands in for a device that has failed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/tone_timeline.h"
#include "platform/linux/playback_state.h"
#include "platform/linux/sound_sink.h"

namespace plat {
namespace {

constexpr auto kRecordWake = std::chrono::milliseconds(50);  // the WAV file is extended at least this often

}  // namespace

// One turn of the clock loop, entered and left locked: generates everything
// the clock says has been played, then sleeps until a Delay's end is due,
// the file should be extended, or something changes.
TurnOutcome PacedSink::Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  // What is due is generated in large pieces and written with the lock
  // released: after an idle spell that is seconds of silence, and taking
  // and dropping the lock for each small block of it kept the program from
  // placing its first element for milliseconds.
  const std::int64_t due = ClockPosition(s, Clock::now());
  while (s.tl.rendered < due) {
    std::vector<std::int16_t>& buf = buf_;
    buf.resize(static_cast<std::size_t>(std::min<std::int64_t>(due - s.tl.rendered, audio::kSampleRate)));
    audio::RenderPcm16(s.tl, buf.data(), static_cast<int>(buf.size()));
    lock.unlock();
    s.progress.notify_all();
    bool written = true;
    for (std::size_t at = 0; at < buf.size() && written; at += kMaxChunk)
      written = Record(buf.data() + at, static_cast<int>(std::min<std::size_t>(kMaxChunk, buf.size() - at)));
    lock.lock();
    if (!written) s.notice = StoppedReport();
  }
  if (s.quit) return TurnOutcome::kGoOn;
  const Clock::time_point retry = RetryTime(s);
  if (retry <= Clock::now()) return TurnOutcome::kRetryDue;
  if (s.waitTarget < 0 && audio::IsQuiet(s.tl, nullptr)) {
    // Silence from here on: nothing to do until the program acts (or a lost
    // output is to be tried again).  The silence is written when it does
    // (or at the end).
    if (retry == Clock::time_point::max()) {
      AwaitSound(s, lock);
    } else {
      s.threadIdle = true;
      s.wake.wait_until(lock, retry,
                        [&] { return s.quit || s.waitTarget >= 0 || !audio::IsQuiet(s.tl, nullptr); });
      s.threadIdle = false;
    }
    return TurnOutcome::kGoOn;
  }
  // Awake for the end of a Delay, and (writing a file) often enough to keep
  // the file current; a Delay that ends sooner wakes the thread early.
  Clock::time_point next = Recording() ? Clock::now() + kRecordWake : Clock::time_point::max();
  // (A Delay whose end has been generated ends by the clock itself.)
  if (s.waitTarget > s.tl.rendered) next = std::min(next, ClockTimeOf(s, s.waitTarget));
  // A lost output: awake now and then to see whether all has gone quiet.
  if (s.lost != SinkKind::Paced) next = std::min(next, Clock::now() + kRetryEvery);
  s.threadWakeAt = next;
  if (next == Clock::time_point::max())
    s.wake.wait(lock);
  else
    s.wake.wait_until(lock, next);
  s.threadWakeAt = Clock::time_point::max();
  return TurnOutcome::kGoOn;
}

std::unique_ptr<SoundSink> OpenSilentSink() { return std::make_unique<PacedSink>(); }

}  // namespace plat
