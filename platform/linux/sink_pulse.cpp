// SPDX-License-Identifier: GPL-3.0-or-later
// pulse[:SINK], and auto when a server answers: a stream of our own on the
// PulseAudio server (or PipeWire's pulse service), corked while all is quiet.
// The stream is kept well filled ahead of the server (few requests, so few
// wakeups), and where the program places an edge among the samples queued,
// they are generated again from there and written over what the server has
// not yet taken.  PipeWire's pulse service takes samples in whole
// processing cycles and never gives them back, and its position reports
// step with its cycles: there an edge goes just past the first sample the
// next cycle takes, by where the reports put the cycles, so that the delay
// from key to sound stays the same from one edge to the next, and the
// stream runs on through the pauses of hand keying.  A build without
// libpulse has a stream that never connects (pulse_stream.cpp).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/tone_timeline.h"
#include "platform/linux/playback_state.h"
#include "platform/linux/pulse_stream.h"
#include "platform/linux/sound_sink.h"

namespace plat {
namespace {

// The stream: how much is kept queued, and how much the server is left of
// its own.  Each request costs a wakeup here and in the server, so the
// stream is kept about 500 ms full and asks for what is missing about
// 250 ms at a time, four wakeups a second (with 16 ms kept and 4 ms
// requests, sending cost near 1 % of a core, 10 times the silent run; with
// 200 ms kept, about twice it).  An edge generates the queue again from
// the edge on, which the generator makes cheap (some 25 us for each second
// generated).  The latency from key to sound is not
// the queue's: an edge is written over the queue just past what the server
// may already have taken, which is what it keeps of its own: PulseAudio's
// sink renders that far ahead of what it plays, PipeWire's graph takes that
// much in each cycle.  So that is asked to be short: 64 frames, 1.3 ms
// (PipeWire's pulse service gives 256 frames, 5.3 ms, to a client that does
// not ask, and its graph runs no shorter than 16 or 32 as shipped).
constexpr int kPulseTargetFrames = 500 * audio::kSamplesPerMs;
constexpr int kServerFrames = 64;
// Where the server did not say what it keeps, or keeps more (a sink with a
// long latency of its own, which PulseAudio rewinds for an edge written
// over it), an edge is placed no nearer than this to the sample played.
constexpr int kServerFallbackFrames = 5 * audio::kSamplesPerMs;
// Beyond what the server may have taken, an edge is placed this much
// further on: time for the samples to reach it and for a sink a little
// further on than its reports say (PulseAudio); where its cycles are known
// (PipeWire), time for the samples to pass through its pulse service before
// the cycle that takes them (on a loaded machine 1 ms was now and then too
// little: the start of a ramp was lost, and the tone heard later), and for a
// reply its cycles are known by to have come late.
constexpr int kMarginUs = 1000;
constexpr int kCycleMarginUs = 2000;
// A stream on a server that takes samples in cycles (PipeWire) plays on
// through a quiet spell this long before it is stopped: started again, it
// joins the server's cycles at some point in one, so the first tone after
// each pause would come up to a cycle late, where a stream that runs on
// keeps the same short delay from key to sound through the pauses of hand
// keying.
constexpr std::int64_t kCycleIdleGrace = 5 * audio::kSampleRate;
// Half an edge's widest ramp, and a quarter of a millisecond.
constexpr int kLeadSamples = audio::TimelineParams{}.rampSamples / 2 + audio::kSamplesPerMs / 4;
// Waiting for a request, the thread wakes this often anyway, to see whether
// the server has stopped asking.
constexpr int kStallCheckMs = 500;
// The server is looked at this often while the stream stands corked.
constexpr auto kIdleCheckEvery = std::chrono::seconds(1);

class PulseSink final : public SoundSink {
 public:
  bool Open(const std::string& sink, int timeoutMs) {
    if (!stream_.Open(sink, kPulseTargetFrames, kServerFrames, timeoutMs)) return false;
    const int server = stream_.Granted().server;
    taken_ = (server > 0 ? std::min(server, kServerFallbackFrames) : kServerFallbackFrames) + margin_;
    return true;
  }

  SinkKind Kind() const override { return SinkKind::Pulse; }
  // Restarted, the stream plays at once: new edges go past what the server
  // may take first (PipeWire takes its first cycle from the start of what
  // was written).
  std::int64_t RestartFill() const override { return stream_.TakesCycles() ? 0 : taken_; }
  bool GeneratesAhead() const override { return true; }
  // The position already stands clear of what the server may have taken:
  // an edge goes just far enough beyond it for its whole ramp.
  int LeadSamples() const override { return kLeadSamples; }
  TurnOutcome Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) override;
  bool Finish(PlaybackState& s, std::unique_lock<std::mutex>& lock) override;
  void WriteLast(const std::int16_t* samples, int count) override { stream_.Write(samples, count); }
  void Wakeup() override { stream_.Wakeup(); }

  // Drained, the stream is closed once the last sound has been played,
  // not after the silence queued behind it (up to the whole queue).
  void Close(bool drain) override {
    if (drain && stream_.IsOpen()) PlayOutSound();
    stream_.Close();
  }

 private:
  TurnOutcome Restart(PlaybackState& s, std::unique_lock<std::mutex>& lock);
  void PlayOutSound();
  void Follow(PlaybackState& s);
  bool Fill(PlaybackState& s, std::unique_lock<std::mutex>& lock, std::int64_t until);
  std::int64_t Position(PlaybackState& s);

  PulseStream stream_;
  const std::int64_t margin_ = static_cast<std::int64_t>(kMarginUs) * audio::kSampleRate / 1000000;
  const std::int64_t cycleMargin_ = static_cast<std::int64_t>(kCycleMarginUs) * audio::kSampleRate / 1000000;
  // What the server may have taken beyond the sample it plays, with the margin.
  std::int64_t taken_ = kServerFallbackFrames + margin_;
  std::int64_t written_ = 0;  // the timeline sample at the end of what the stream has been given
  std::int64_t soundEnd_ = -1;  // after Finish: the timeline sample where the last sound has ended
  Clock::time_point lastRequest_;
  std::vector<std::int16_t> buf_;
};

// Sets the clock on the server's timing: the sample being played now, plus
// what the server may have taken beyond it, is the first that may be
// replaced; on a server whose cycles are known, the first it cannot have
// taken, plus the margin.
void PulseSink::Follow(PlaybackState& s) {
  std::int64_t playing = 0, writeEnd = 0, untaken = 0;
  if (stream_.NextUntaken(&untaken, &writeEnd)) {
    s.clockStart = Clock::now();
    s.clockBase = untaken - (writeEnd - written_) + cycleMargin_;
    return;
  }
  if (!stream_.Position(&playing, &writeEnd)) return;
  // A position that is not among what was written is not the server's yet
  // (the time a stream counts while it stands corked before its start,
  // until the server's first report after it).
  if (playing > writeEnd || writeEnd - playing > stream_.Granted().target + stream_.Granted().request) return;
  s.clockStart = Clock::now();
  s.clockBase = playing - (writeEnd - written_) + taken_;
}

std::int64_t PulseSink::Position(PlaybackState& s) {
  Follow(s);
  return AheadPosition(s);
}

// Generates again what an edge changed, and what extends the stream to
// `until`, and writes it; entered and left locked, the write unlocked.
bool PulseSink::Fill(PlaybackState& s, std::unique_lock<std::mutex>& lock, std::int64_t until) {
  const std::int64_t from = audio::TakeRewrite(s.tl);
  const std::int64_t start = from >= 0 ? from : s.tl.rendered;
  const std::int64_t end = std::max(written_, until);
  if (end <= start) return true;
  buf_.resize(static_cast<std::size_t>(end - start));
  audio::RenderPcm16(s.tl, buf_.data(), static_cast<int>(end - start));
  const std::int64_t back = written_ - start;
  written_ = end;
  lock.unlock();
  const bool ok = stream_.WriteBack(buf_.data(), static_cast<int>(end - start), back);
  lock.lock();
  return ok;
}

// Uncorks the stream with a whole target of samples queued, the first edge
// among them; until the server's timing comes, its first sample is taken
// to play at once (so that edges go no nearer than they may).
TurnOutcome PulseSink::Restart(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  s.suspended = false;
  s.tl.changed = audio::kNothingToRewrite;  // what was generated before the stop is gone
  written_ = s.tl.rendered;
  audio::SetFixed(s.tl, written_);
  s.clockStart = Clock::now();
  s.clockBase = written_ + RestartFill();
  const std::int64_t end = written_ + stream_.Granted().target;
  buf_.resize(static_cast<std::size_t>(end - written_));
  audio::RenderPcm16(s.tl, buf_.data(), static_cast<int>(end - written_));
  written_ = end;
  lock.unlock();
  const bool ok = stream_.Write(buf_.data(), static_cast<int>(buf_.size()));
  if (ok) {
    stream_.Cork(false);
    stream_.UpdateTiming();
  }
  s.progress.notify_all();
  lock.lock();
  lastRequest_ = Clock::now();
  return ok ? TurnOutcome::kGoOn : TurnOutcome::kFailed;
}

// One turn of the sound-server loop, entered and left with the lock held:
// corked while quiet and restarted by the next sound; otherwise what an
// edge changed is written again, each request of the server is answered
// with samples generated then, and the thread waits for the next request
// or edge.
TurnOutcome PulseSink::Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  const std::int64_t keep = s.keepSamples >= 0 ? s.keepSamples : stream_.TakesCycles() ? kCycleIdleGrace : kIdleGrace;
  if (QuietLongEnough(s, keep)) {
    s.suspended = true;
    lock.unlock();
    stream_.Cork(true);
    stream_.Flush();  // only silence is queued
    lock.lock();
    return TurnOutcome::kGoOn;
  }
  if (s.suspended) {
    // Corked: wait for the program, looking now and then whether the
    // server is still there, so that its going is told at the next prompt
    // rather than after a transmission that was not heard.
    s.threadIdle = true;
    const bool act = s.wake.wait_for(lock, kIdleCheckEvery,
                                     [&] { return s.quit || s.waitTarget >= 0 || !audio::IsQuiet(s.tl, nullptr); });
    s.threadIdle = false;
    if (s.quit) return TurnOutcome::kGoOn;
    if (!act) {
      lock.unlock();
      const bool alive = stream_.Alive();
      lock.lock();
      return alive ? TurnOutcome::kGoOn : TurnOutcome::kFailed;
    }
    return Restart(s, lock);
  }

  const std::int64_t pos = Position(s);
  const int request = stream_.Granted().request;
  int room = stream_.WaitForRoom(0, 0);
  if (room < 0) return TurnOutcome::kFailed;
  // A request is answered in full, but the stream is never filled beyond
  // its target past the device.
  std::int64_t until = written_;
  if (room >= request) {
    stream_.AskCycleTiming();
    until = std::min(written_ + room, pos + stream_.Granted().target);
    lastRequest_ = Clock::now();
  }
  // Room left over (a server that asks for more than the target past the
  // device) is waited on until the device has gone on a request's worth,
  // not taken up again at once, over and over.
  const std::int64_t left = room >= request ? written_ + room - std::max(written_, until) : 0;
  if (!Fill(s, lock, until)) return TurnOutcome::kFailed;
  if (s.quit) return TurnOutcome::kGoOn;

  int want = request, waitMs = kStallCheckMs;
  if (left >= request) {
    want = static_cast<int>(left) + 1;
    waitMs = std::max(1, request / audio::kSamplesPerMs);
  }
  lock.unlock();
  room = stream_.WaitForRoom(want, waitMs);
  lock.lock();
  if (room < 0) return TurnOutcome::kFailed;
  if (room < request && Clock::now() - lastRequest_ > std::chrono::milliseconds(kDeviceStallMs))
    return TurnOutcome::kFailed;  // the server has stopped taking samples
  return TurnOutcome::kGoOn;
}

// The end: every voice stops where the device is, and the stream is
// written again from there to its end (so nothing generated ahead sounds).
bool PulseSink::Finish(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  if (s.suspended) return true;
  audio::SilenceAll(s.tl, Position(s));
  soundEnd_ = s.tl.cursor + s.tl.params.rampSamples;
  Fill(s, lock, soundEnd_);
  return true;
}

// Waits, for at most kDeviceStallMs, until the server has played the
// stream up to the end of the last sound (by its timing, asked for afresh
// every few milliseconds), and a little beyond; without Finish, until
// everything queued has been played, as a drain does.
void PulseSink::PlayOutSound() {
  if (soundEnd_ < 0) {
    stream_.Drain(kDeviceStallMs);
    return;
  }
  constexpr int kPollMs = 5;
  const std::int64_t beyond = 2 * audio::kSamplesPerMs;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDeviceStallMs);
  while (Clock::now() < deadline) {
    stream_.UpdateTiming();
    std::int64_t playing = 0, writeEnd = 0;
    if (stream_.Position(&playing, &writeEnd) && playing <= writeEnd &&
        written_ - (writeEnd - playing) >= soundEnd_ + beyond)
      return;
    if (stream_.WaitForRoom(stream_.Granted().target + 1, kPollMs) < 0) return;
  }
}

}  // namespace

bool PulseSinkBuilt() { return PulseStream::Built(); }

std::unique_ptr<SoundSink> OpenPulseSink(const std::string& sink, int timeoutMs) {
  auto out = std::make_unique<PulseSink>();
  if (!out->Open(sink, timeoutMs)) return nullptr;
  return out;
}

}  // namespace plat
