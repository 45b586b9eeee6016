// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output on Linux: the audio timeline of platform/audio played by
// one thread into the output chosen by ZELTRAN_AUDIO (platform/linux/sound_sink.h:
// a stream on a PulseAudio or PipeWire server, an ALSA PCM or, paced by the
// monotonic clock, a WAV file or nowhere).  The program's own thread only
// places edges and waits on the timeline; the playback thread generates each
// period when the device has room for it.  Here: the clock, the playback
// thread's loop and the steps every output shares, the reports of what
// became of the output, and the public API.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/audio/audio_choice.h"
#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/playback_state.h"
#include "platform/linux/sound_backend.h"
#include "platform/linux/sound_sink.h"
#include "platform/sound.h"

namespace plat {
namespace {

// How long the first connection to the sound server may take, and one that
// is tried again in the middle of the run.
constexpr int kPulseConnectMs = 1500;
constexpr int kRetryConnectMs = 500;
// How long generation holds at the end of a Delay for the program to place
// its next edge; the device still has the rest of its buffer queued.
constexpr auto kYield = std::chrono::milliseconds(3);
constexpr int kHoldMinQueued = 6 * audio::kSamplesPerMs;  // and only with this much queued
// auto without a sound server: this ALSA PCM.
constexpr const char* kAutoAlsaDevice = "default";

PlaybackState& Playback() {
  static PlaybackState s;
  return s;
}

bool PacedByClock(const PlaybackState& s) { return s.sink->Kind() == SinkKind::Paced; }

// An output generated ahead, playing: its position goes by the clock.
bool AheadAndPlaying(const PlaybackState& s) { return s.sink->GeneratesAhead() && !s.suspended; }

// The timeline follows the output: generated ahead of it and rewritten, or
// generated as it plays.
// What was generated ahead of an output that goes is dropped: the next one
// goes on from where the last was.
void UseSink(PlaybackState& s, std::unique_ptr<SoundSink> sink) {
  if (s.tl.rewritable && !sink->GeneratesAhead()) {
    s.tl.changed = s.tl.fixed;
    audio::TakeRewrite(s.tl);
  }
  s.sink = std::move(sink);
  const int lead = s.sink->LeadSamples();
  s.tl.params.leadSamples = lead > 0 ? lead : audio::TimelineParams{}.leadSamples;
  s.tl.rewritable = s.sink->GeneratesAhead();
  if (!s.tl.rewritable) {
    s.tl.fixed = s.tl.rendered;
    s.tl.changed = audio::kNothingToRewrite;
  }
}

// ------------------------------------------------------------- the reports

SoundReport Report(const PlaybackState& s, SoundEvent event) { return SoundReport{event, s.mode, s.device, "", false}; }

SoundReport LostReport(const PlaybackState& s, SinkKind sink) {
  return Report(s, sink == SinkKind::Pulse ? SoundEvent::kServerGone : SoundEvent::kAlsaFailed);
}

SoundReport BackReport(const PlaybackState& s, SinkKind sink, bool lostUnseen) {
  SoundReport r = Report(s, sink == SinkKind::Pulse ? SoundEvent::kServerBack : SoundEvent::kAlsaBack);
  r.unseen = lostUnseen;
  return r;
}

// The start-up report when the output chosen cannot be opened.
SoundReport CannotOpenReport(const PlaybackState& s, SinkKind sink) {
  if (sink == SinkKind::Pulse && !PulseSinkBuilt()) return Report(s, SoundEvent::kServerNotBuilt);
  if (sink == SinkKind::Alsa && !AlsaSinkBuilt()) return Report(s, SoundEvent::kAlsaNotBuilt);
  if (sink == SinkKind::Pulse) return Report(s, SoundEvent::kNoServer);
  return Report(s, SoundEvent::kAlsaCannotOpen);
}

// The start-up report of auto when neither output could be had.
SoundReport AutoFailedReport(const PlaybackState& s) {
  if (!PulseSinkBuilt() && !AlsaSinkBuilt()) return Report(s, SoundEvent::kNoOutputsBuilt);
  if (!AlsaSinkBuilt()) return Report(s, SoundEvent::kAutoNoServerNoAlsaBuilt);
  if (!PulseSinkBuilt()) return Report(s, SoundEvent::kAutoNoAlsaNoServerBuilt);
  return Report(s, SoundEvent::kAutoNoServerNoAlsa);
}

// ------------------------------------------------------------------ clock

void StartClock(PlaybackState& s) {
  s.clockStart = Clock::now();
  s.clockBase = s.tl.rendered;
}

// The first sample the device has not yet been given, or may still be
// replaced (where a new edge is measured from).
std::int64_t DevicePosition(PlaybackState& s) {
  if (PacedByClock(s)) return std::max(s.tl.rendered, ClockPosition(s, Clock::now()));
  if (AheadAndPlaying(s)) return AheadPosition(s);
  // A stopped stream restarts with `prefill` samples queued ahead of any edge.
  return s.tl.rendered + (s.suspended ? s.prefill : 0);
}

// ------------------------------------------------------ a failed output

// The output has failed: go on paced by the clock, silent, say so at the
// next prompt, and try it again once all is quiet.
void GiveUp(PlaybackState& s) {
  const SinkKind lost = s.sink->Kind();
  s.sink->Close(false);
  UseSink(s, OpenSilentSink());
  s.suspended = false;
  s.status = s.notice = LostReport(s, lost);
  s.lost = lost;
  s.retryAt = Clock::now() + kRetryEvery;
  StartClock(s);
}

std::unique_ptr<SoundSink> OpenDevice(SinkKind which, const std::string& device, int connectMs) {
  return which == SinkKind::Pulse ? OpenPulseSink(device, connectMs) : OpenAlsaSink(device);
}

// Tries the output that failed once more, entered and left locked; the
// connection is made unlocked, the program going on meanwhile.  Back, it
// starts as after an idle spell: stopped, started by the next sound.
void Reconnect(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  s.retryAt = Clock::now() + kRetryEvery;
  const SinkKind which = s.lost;
  const std::string device = s.device;
  lock.unlock();
  std::unique_ptr<SoundSink> fresh = OpenDevice(which, device, kRetryConnectMs);
  lock.lock();
  if (!fresh) return;
  // What the clock says has been played meanwhile is dropped, as it would
  // have been silent; then the output takes over from here.
  std::int16_t buf[kMaxChunk];
  for (const std::int64_t due = ClockPosition(s, Clock::now()); s.tl.rendered < due;)
    audio::RenderPcm16(s.tl, buf, static_cast<int>(std::min<std::int64_t>(due - s.tl.rendered, kMaxChunk)));
  s.prefill = fresh->RestartFill();
  UseSink(s, std::move(fresh));
  s.suspended = true;
  s.lost = SinkKind::Paced;
  s.status = SoundReport{};
  s.notice = BackReport(s, which, s.notice == LostReport(s, which));
  lock.unlock();
  s.progress.notify_all();
  lock.lock();
}

void PlaybackThread() {
  // A new edge must reach the sound server before it takes the samples the
  // edge is written over, a millisecond or two later: the thread asks for
  // as little timer slack as the kernel gives, and the real-time class where
  // the user may have it (it sleeps on the device and generates a period in
  // a few microseconds; without the right, it runs as any other).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param sp{};
  sp.sched_priority = 1;
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
  PlaybackState& s = Playback();
  std::unique_lock<std::mutex> lock(s.mu);
  while (!s.quit) {
    switch (s.sink->Turn(s, lock)) {
      case TurnOutcome::kGoOn:
        break;
      case TurnOutcome::kFailed:
        GiveUp(s);
        break;
      case TurnOutcome::kRetryDue:
        Reconnect(s, lock);
        break;
    }
  }
  // The end: everything up to the cursor (the stop ramps included) goes out
  // at once; a clock sink also gets the silence up to now.
  if (s.sink->Finish(s, lock)) {
    s.progress.notify_all();
    return;
  }
  audio::SilenceAll(s.tl, s.tl.rendered);
  std::int64_t end = s.tl.cursor + s.tl.params.rampSamples;
  if (PacedByClock(s)) end = std::max(end, ClockPosition(s, Clock::now()));
  std::int16_t buf[kMaxChunk];
  while (s.tl.rendered < end) {
    const int n = static_cast<int>(std::min<std::int64_t>(end - s.tl.rendered, kMaxChunk));
    audio::RenderPcm16(s.tl, buf, n);
    lock.unlock();
    if (!s.suspended) s.sink->WriteLast(buf, n);
    lock.lock();
  }
  s.progress.notify_all();
}

// Opens the output chosen; what kept it from being had goes into s.status.  The silent output when nothing else is had.
std::unique_ptr<SoundSink> OpenChosen(PlaybackState& s, const audio::AudioChoice& choice) {
  std::unique_ptr<SoundSink> sink;
  switch (choice.output) {
    case audio::AudioOutput::None:
      break;
    case audio::AudioOutput::Wav:
      sink = OpenWavSink(choice.target);
      if (!sink) s.status = SoundReport{SoundEvent::kFileNotWritable, s.mode, choice.target, "", false};
      break;
    case audio::AudioOutput::Pulse:
      sink = OpenPulseSink(s.device, kPulseConnectMs);
      if (!sink) s.status = CannotOpenReport(s, SinkKind::Pulse);
      break;
    case audio::AudioOutput::Alsa:
      sink = OpenAlsaSink(s.device);
      if (!sink) s.status = CannotOpenReport(s, SinkKind::Alsa);
      break;
    case audio::AudioOutput::Auto:
      sink = OpenPulseSink("", kPulseConnectMs);
      if (!sink) {
        s.device = kAutoAlsaDevice;
        sink = OpenAlsaSink(s.device);
      }
      if (!sink) s.status = AutoFailedReport(s);
      break;
  }
  if (!choice.understood) s.status = Report(s, SoundEvent::kNotUnderstood);
  return sink ? std::move(sink) : OpenSilentSink();
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

void Tone(int voice, int hz) {
  PlaybackState& s = Playback();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.running) return;
    audio::SetTone(s.tl, voice, hz, DevicePosition(s));
    // The band moves with the pitch (from the samples not yet made).
    if (hz > 0 && s.tl.after.apply && hz != s.band.state.signal.toneHz) audio::SetBandTone(s.band.state, hz);
    wake = s.threadIdle;
    // Samples already generated are to be generated again, before the
    // device takes them.
    if (AheadAndPlaying(s) && s.tl.changed != audio::kNothingToRewrite) s.sink->Wakeup();
  }
  if (wake) s.wake.notify_one();
}

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t SamplesToNs(std::int64_t samples) { return samples * 1000000000 / audio::kSampleRate; }

}  // namespace

// ------------------------------------------- the steps the outputs share

std::int64_t ClockPosition(const PlaybackState& s, Clock::time_point now) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - s.clockStart).count();
  return s.clockBase + ns * audio::kSampleRate / 1000000000;
}

Clock::time_point ClockTimeOf(const PlaybackState& s, std::int64_t sample) {
  const std::int64_t ns = ((sample - s.clockBase) * 1000000000 + audio::kSampleRate - 1) / audio::kSampleRate;
  return s.clockStart + std::chrono::nanoseconds(ns);
}

std::int64_t AheadPosition(PlaybackState& s) {
  const std::int64_t pos = ClockPosition(s, Clock::now());
  audio::SetFixed(s.tl, pos);
  return std::max(pos, s.tl.fixed);
}

bool QuietLongEnough(const PlaybackState& s, std::int64_t grace) {
  std::int64_t quietSince = 0;
  return !s.suspended && s.waitTarget < 0 && audio::IsQuiet(s.tl, &quietSince) &&
         s.tl.fixed - quietSince >= grace;
}

bool AwaitSound(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  s.threadIdle = true;
  s.wake.wait(lock, [&] { return s.quit || s.waitTarget >= 0 || !audio::IsQuiet(s.tl, nullptr); });
  s.threadIdle = false;
  return !s.quit;
}

// A device asks for several milliseconds at a time; generated in one go,
// the samples after a Delay's end would run ahead of the program, which has
// not yet placed the edge that follows, and that edge would then land late.
// So generation stops at the end of a waiting Delay, wakes it, and lets the
// program place its next wait before going on, as long as the device has
// enough queued (`queued` frames when the request came) not to run dry.
void Generate(PlaybackState& s, std::unique_lock<std::mutex>& lock, std::int16_t* out, int count, int queued) {
  const bool mayHold = queued >= kHoldMinQueued;
  while (count > 0) {
    int n = count;
    if (s.waitTarget > s.tl.rendered) n = static_cast<int>(std::min<std::int64_t>(n, s.waitTarget - s.tl.rendered));
    audio::RenderPcm16(s.tl, out, n);
    out += n;
    count -= n;
    if (!mayHold || s.waitTarget < 0 || s.tl.rendered < s.waitTarget || count == 0) continue;
    const std::uint64_t placed = s.waitsPlaced;
    s.threadYielding = true;
    lock.unlock();
    s.progress.notify_all();
    lock.lock();
    s.wake.wait_for(lock, kYield, [&] { return s.quit || s.waitsPlaced != placed; });
    s.threadYielding = false;
  }
  // The last samples may end a Delay too.
  if (s.waitTarget >= 0 && s.tl.rendered >= s.waitTarget) {
    lock.unlock();
    s.progress.notify_all();
    lock.lock();
  }
}

// Once the sound has been quiet (no tone, no wait) for kIdleGrace, so that
// the output comes back between transmissions, never in the middle of one;
// max while nothing is to be tried or something sounds.
Clock::time_point RetryTime(const PlaybackState& s) {
  std::int64_t quietSince = 0;
  if (s.lost == SinkKind::Paced || s.waitTarget >= 0 || !audio::IsQuiet(s.tl, &quietSince))
    return Clock::time_point::max();
  return std::max(s.retryAt, ClockTimeOf(s, quietSince + kIdleGrace));
}

// ------------------------------------------------------------ public API

std::int64_t KeyingLinesDueNs() {
  PlaybackState& s = Playback();
  std::lock_guard<std::mutex> lock(s.mu);
  const std::int64_t now = MonotonicNs();
  if (!s.running) return now;
  const std::int64_t pos = DevicePosition(s);
  const std::int64_t before = s.tl.cursor;
  audio::CatchUp(s.tl, pos);
  const std::int64_t cursor = s.tl.cursor;
  // When the generator, going on from here, reaches the cursor.
  const std::int64_t generated = now + SamplesToNs(std::max<std::int64_t>(0, cursor - pos));
  if (cursor != before || s.keyAnchorSample < 0) {
    // From idle: at once; the first change in a run of waits: when its
    // place is generated.
    s.keyAnchorSample = cursor;
    s.keyAnchorNs = cursor != before ? now : generated;
  }
  std::int64_t due = s.keyAnchorNs + SamplesToNs(cursor - s.keyAnchorSample);
  // The device's clock and this one part company over a long run, and the
  // program may have been held off the CPU beyond the margin: a change that
  // is already late goes at once, one far beyond where the generator is
  // counts from there; later ones keep their intervals from the new place.
  constexpr std::int64_t kFarNs = 50000000;
  if (due < now || due > generated + kFarNs) {
    due = due < now ? now : generated;
    s.keyAnchorSample = cursor;
    s.keyAnchorNs = due;
  }
  return due;
}

void SoundInit(const HostConfig& host) {
  // Unset and empty both mean auto.
  const audio::AudioChoice choice = audio::ParseAudioChoice(host.audio.value_or(""));
  PlaybackState& s = Playback();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.running) return;
  audio::TimelineParams params;
  params.waves[audio::kSpeakerVoice] = s.speakerWave;
  audio::ResetTimeline(s.tl, params);
  s.quit = false;
  s.waitTarget = -1;
  s.threadIdle = false;
  s.threadWakeAt = Clock::time_point::max();
  s.status = SoundReport{};
  s.notice = SoundReport{};
  s.lost = SinkKind::Paced;
  s.keyAnchorSample = -1;

  s.mode = choice.tried;
  s.keepSamples = -1;
  std::optional<std::int64_t> keep;
  if (host.audioKeep && !host.audioKeep->empty()) {
    keep = audio::ParseKeepSeconds(*host.audioKeep, audio::kSampleRate);
    if (keep) s.keepSamples = *keep;
  }
  const bool device = choice.output == audio::AudioOutput::Pulse || choice.output == audio::AudioOutput::Alsa;
  s.device = device ? choice.target : "";
  UseSink(s, OpenChosen(s, choice));
  // Told only when the output itself has nothing to tell.
  if (host.audioKeep && !host.audioKeep->empty() && !keep && s.status.event == SoundEvent::kNone)
    s.status = SoundReport{SoundEvent::kKeepNotUnderstood, s.mode, *host.audioKeep, "", false};
  // A device is connected stopped: the first sound starts it, as after an
  // idle spell.
  s.suspended = !PacedByClock(s);
  if (s.suspended) s.prefill = s.sink->RestartFill();
  StartClock(s);
  {
    // The playback thread takes no signals (a resize, a stop): they stay
    // with the program's thread and never cut short a wait on the device.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    s.thread = std::thread(PlaybackThread);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  s.running = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(SoundShutdown);
  }
}

void SoundShutdown() {
  PlaybackState& s = Playback();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.running) return;
    s.running = false;
    s.quit = true;
    // Under the lock: the playback thread closes the stream only while it
    // holds it.
    s.sink->Wakeup();
  }
  s.wake.notify_all();
  if (s.thread.joinable()) s.thread.join();
  std::lock_guard<std::mutex> lock(s.mu);
  s.sink->Close(/*drain=*/!s.suspended);
  s.waitTarget = -1;
  s.progress.notify_all();
}

void SetSpeakerSine(bool sine) {
  PlaybackState& s = Playback();
  std::lock_guard<std::mutex> lock(s.mu);
  s.speakerWave = sine ? audio::Wave::Sine : audio::Wave::Square;
  s.tl.params.waves[audio::kSpeakerVoice] = s.speakerWave;
}

void SpeakerOn(int hz) { Tone(audio::kSpeakerVoice, hz); }
void SpeakerOff() { Tone(audio::kSpeakerVoice, 0); }
void SineOn(int hz) { Tone(audio::kDacVoice, hz); }
void SineOff() { Tone(audio::kDacVoice, 0); }

void BandOn(const audio::BandConditions& c, int hz, audio::Wave carrier, std::uint64_t seed) {
  if (!audio::BandActive(c)) return BandOff();
  PlaybackState& s = Playback();
  // Made unlocked (its buffers are large), placed locked.
  audio::BandStream fresh;
  audio::StartBandStream(fresh, c, {audio::kSampleRate, hz, audio::TimelineParams{}.amplitude, carrier}, seed, 0);
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.running) return;
    // From the first sample not yet generated: nothing already made changes.
    audio::PlaceBandStream(fresh, std::max(s.tl.rendered, DevicePosition(s)));
    s.band = std::move(fresh);
    s.tl.after = {&audio::ApplyBandHook, &s.band};
    s.tl.soundingUntil = INT64_MAX;
    wake = s.threadIdle;
  }
  if (wake) s.wake.notify_one();
}

void BandOff() {
  PlaybackState& s = Playback();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.tl.after.apply || s.band.stopAt != INT64_MAX) return;
  // Faded out from where the program is (or from what is generated, if
  // that is further on), and sounding until the fade is over.
  audio::StopBandStream(s.band, std::max(s.tl.cursor, s.tl.rendered));
  s.tl.soundingUntil = audio::BandStreamEnd(s.band);
}

SoundReport SoundStatus() {
  PlaybackState& s = Playback();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.status;
}

SoundReport TakeSoundNotice() {
  PlaybackState& s = Playback();
  std::lock_guard<std::mutex> lock(s.mu);
  return std::exchange(s.notice, SoundReport{});
}

void Delay(int ms) {
  PlaybackState& s = Playback();
  std::unique_lock<std::mutex> lock(s.mu);
  if (ms <= 0 || !s.running) {
    lock.unlock();
    Present();
    if (ms > 0) SleepMs(ms);
    return;
  }
  // The wait is placed on the timeline first, so that the time the screen
  // takes to draw is spent inside it.
  const std::int64_t target =
      audio::AdvanceCursor(s.tl, static_cast<std::int64_t>(ms) * audio::kSamplesPerMs, DevicePosition(s));
  s.waitTarget = target;
  ++s.waitsPlaced;
  const bool wake =
      s.threadIdle || s.threadYielding || (PacedByClock(s) && ClockTimeOf(s, target) < s.threadWakeAt);
  lock.unlock();
  if (wake) s.wake.notify_one();
  Present();
  lock.lock();
  const auto done = [&] { return s.tl.rendered >= target || !s.running; };
  if (s.sink->GeneratesAhead()) {
    // Generated far beyond the wait's end: the wait goes by the clock the
    // output keeps on its position, once it plays (a stopped one is started
    // by the wait, or by the sound placed before it).
    while (s.running) {
      // Playing, or paced by the clock once the output was lost meanwhile.
      if (!s.suspended || PacedByClock(s)) {
        if ((PacedByClock(s) && done()) || Clock::now() >= ClockTimeOf(s, target)) break;
        s.progress.wait_until(lock, ClockTimeOf(s, target));
        continue;
      }
      s.progress.wait_for(lock, std::chrono::milliseconds(kDeviceWaitMs));
    }
  } else if (PacedByClock(s)) {
    // A clock sink's device is the clock: the wait ends when the clock says,
    // not when the playback thread has got there (a write to the file can
    // hold it up, and then every wait ended late by as much).
    const Clock::time_point end = ClockTimeOf(s, target);
    while (!done() && PacedByClock(s) && Clock::now() < end) s.progress.wait_until(lock, end);
    if (!PacedByClock(s)) s.progress.wait(lock, done);
  } else {
    s.progress.wait(lock, done);
  }
  s.waitTarget = -1;
}

}  // namespace plat
