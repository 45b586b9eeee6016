// SPDX-License-Identifier: GPL-3.0-or-later
// What the playback thread of platform/linux/sound.cpp shares with the
// program's thread and with the outputs it feeds (platform/linux/sound_sink.h),
// all under one mutex, and the steps of the thread's turns that every output
// takes.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/band_conditions.h"
#include "platform/audio/tone_timeline.h"
#include "platform/linux/sound_sink.h"
#include "platform/sound.h"

namespace plat {

using Clock = std::chrono::steady_clock;

constexpr int kMaxChunk = 4800;
constexpr std::int64_t kIdleGrace = audio::kSampleRate / 2;  // quiet this long: stop the stream
constexpr int kDeviceWaitMs = 50;
constexpr int kDeviceStallMs = 1000;  // no room for this long: the device is given up
// An output that failed in the middle of the run is tried again once the
// sound has been quiet for kIdleGrace, at most this often.
constexpr auto kRetryEvery = std::chrono::seconds(1);

struct PlaybackState {
  std::mutex mu;
  std::condition_variable wake;      // to the playback thread: something changed
  std::condition_variable progress;  // to a waiting Delay: samples were generated
  audio::Timeline tl;
  audio::Wave speakerWave = audio::Wave::Square;  // kept over a restart of the output
  // Band conditions over the mix, while tl.after points to it.
  audio::BandStream band;
  bool running = false;
  std::atomic<bool> quit{false};
  // The output fed; changed by the playback thread only, under mu.
  std::unique_ptr<SoundSink> sink;
  SoundReport status;  // for SoundStatus
  std::string mode;    // ZELTRAN_AUDIO as tried ("auto" when unset)
  std::string device;  // the server's sink ("" for its default) or the ALSA PCM
  // How long a stream on the sound server plays on through quiet
  // (ZELTRAN_AUDIO_KEEP), in samples; -1: the stream's own default.
  std::int64_t keepSamples = -1;
  SoundReport notice;  // a change of the output, for TakeSoundNotice
  // The output that failed in the middle of the run (Pulse or Alsa), tried
  // again from retryAt on while the sound is quiet; Paced when none.
  SinkKind lost = SinkKind::Paced;
  Clock::time_point retryAt;
  std::int64_t waitTarget = -1;  // generator position a Delay waits for, -1: none
  // What the playback thread is waiting for, so that it is woken only when
  // it must be: for the program to act (idle), or until a time.
  bool threadIdle = false;
  // The playback thread has just ended a Delay and waits a moment for the
  // program to place what follows; waitsPlaced counts the Delays placed.
  bool threadYielding = false;
  std::uint64_t waitsPlaced = 0;
  Clock::time_point threadWakeAt = Clock::time_point::max();
  // Clock sinks: sample clockBase is due at clockStart; an output generated
  // ahead: sample clockBase is the first it may still replace at clockStart.
  Clock::time_point clockStart;
  std::int64_t clockBase = 0;
  // ALSA and the sound server: the stream is stopped while all is quiet
  bool suspended = false;
  std::int64_t prefill = 0;
  std::thread thread;
  // The keying lines: timeline sample keyAnchorSample is due at keyAnchorNs
  // (CLOCK_MONOTONIC); keyAnchorSample < 0: none yet.
  std::int64_t keyAnchorSample = -1;
  std::int64_t keyAnchorNs = 0;
};

// The clock of the clock sinks: the sample due at `now`, and when a sample is due.
std::int64_t ClockPosition(const PlaybackState& p, Clock::time_point now);
Clock::time_point ClockTimeOf(const PlaybackState& p, std::int64_t sample);

// An output generated ahead, playing: the first sample it may still
// replace, by the clock it keeps on the device; what lies before it is
// final from now on.
std::int64_t AheadPosition(PlaybackState& p);

// True when a running stream has had nothing but silence for `grace`
// samples, long enough to be stopped rather than fed.
bool QuietLongEnough(const PlaybackState& p, std::int64_t grace = kIdleGrace);

// Sleeps, locked, until the program places a sound or a wait; false when
// the output is shutting down instead.
bool AwaitSound(PlaybackState& p, std::unique_lock<std::mutex>& lock);

// Generates `count` samples for a buffered device, entered and left locked,
// holding at the end of a waiting Delay for the program to place what
// follows while the device has `queued` frames left to play.
void Generate(PlaybackState& p, std::unique_lock<std::mutex>& lock, std::int16_t* out, int count, int queued);

// When the output that failed may be tried again (max: not now).
Clock::time_point RetryTime(const PlaybackState& p);

}  // namespace plat
