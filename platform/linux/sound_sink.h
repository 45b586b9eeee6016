// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs the playback thread of platform/linux/sound.cpp feeds, one
// file each: the sound server (sink_pulse.cpp), ALSA (sink_alsa.cpp), and
// the outputs paced by the monotonic clock, silent (sink_paced.cpp) or
// writing a WAV file (sink_wav.cpp).  An output whose library the build
// leaves out still has its opener, which then opens nothing: that choice is
// made in one place for each library (sink_alsa.cpp, pulse_stream.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace plat {

struct PlaybackState;

// Paced: by the clock (a file, nothing); Alsa and Pulse: by the device's
// demand for samples.
enum class SinkKind { Paced, Alsa, Pulse };

// How a turn of the playback loop ended.
enum class TurnOutcome {
  kGoOn,
  kFailed,    // the device has failed: it is to be closed and given up
  kRetryDue,  // paced: the output that failed earlier is to be tried again now
};

class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual SinkKind Kind() const = 0;
  // A device stopped while all was quiet restarts with this many samples of
  // silence queued ahead of any edge.
  virtual std::int64_t RestartFill() const { return 0; }
  // The nearest a new edge lands to the device position (the timeline's
  // lead): 0 keeps the timeline's own.
  virtual int LeadSamples() const { return 0; }
  // One turn of the playback loop, entered and left with p.mu held (as
  // `lock`): a device is given what it has room for, generated then, or
  // stopped while all is quiet; a paced output gets what the clock has
  // passed.  Either then waits for the device, the clock or the program.
  virtual TurnOutcome Turn(PlaybackState& p, std::unique_lock<std::mutex>& lock) = 0;
  // At the end of the run: the last samples, written at once, unlocked.
  virtual void WriteLast(const std::int16_t* samples, int count) = 0;
  // Ends the playback thread's wait on the device early; called from the
  // program's thread with p.mu held.
  virtual void Wakeup() {}
  // True for an output whose queued samples can be replaced (the sound
  // server's stream): the timeline is generated well ahead of it and
  // generated again where the program places an edge (the output is woken
  // for that), and while it plays, its position and the program's waits go
  // by the clock, which the output keeps on the device (p.clockBase: the
  // first sample that may still be replaced).
  virtual bool GeneratesAhead() const { return false; }
  // At the end of the run: writes the last samples itself, entered and left
  // locked (true), or leaves them to WriteLast (false).
  virtual bool Finish(PlaybackState&, std::unique_lock<std::mutex>&) { return false; }
  // Closes the output; `drain`: after what it holds has been played.  Safe
  // to call more than once.
  virtual void Close(bool drain) = 0;
};

// The output paced by the clock: what the clock passes is generated and
// handed to Record, which does nothing here.
class PacedSink : public SoundSink {
 public:
  SinkKind Kind() const override { return SinkKind::Paced; }
  TurnOutcome Turn(PlaybackState& p, std::unique_lock<std::mutex>& lock) override;
  void WriteLast(const std::int16_t* samples, int count) override { Record(samples, count); }
  void Close(bool) override {}

 protected:
  // Records samples as the clock passes them, unlocked; false when the output
  // has just stopped taking them (StoppedReport says why, once).
  virtual bool Record(const std::int16_t*, int) { return true; }
  virtual SoundReport StoppedReport() const { return {}; }
  // True while the output records what it is given: the thread then wakes
  // often enough to keep it current.
  virtual bool Recording() const { return false; }

 private:
  std::vector<std::int16_t> buf_;  // the samples due, generated locked and recorded unlocked
};

// The openers: nullptr when the output cannot be had (or is not built).
std::unique_ptr<SoundSink> OpenSilentSink();
std::unique_ptr<SoundSink> OpenWavSink(const std::string& path);
std::unique_ptr<SoundSink> OpenAlsaSink(const std::string& device);
std::unique_ptr<SoundSink> OpenPulseSink(const std::string& sink, int timeoutMs);
bool AlsaSinkBuilt();
bool PulseSinkBuilt();

}  // namespace plat
