// The sound output on Linux: the audio timeline of platform/audio played by
// one thread, into a stream on a PulseAudio or PipeWire server, into an ALSA
// PCM or, paced by the monotonic clock, into a WAV file or nowhere.  The program's own thread only places edges and
// waits on the timeline; the playback thread generates each period when the
// device has room for it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(ZELTRAN_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

#include "platform/audio/tone_timeline.h"
#include "platform/host.h"
#include "platform/linux/pulse_stream.h"
#include "platform/linux/sound_backend.h"
#include "platform/sound.h"

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWavWake = std::chrono::milliseconds(50);  // the WAV file is extended at least this often
constexpr int kMaxChunk = 4800;
constexpr std::int64_t kAlsaIdleGrace = audio::kSampleRate / 2;  // quiet this long: stop the stream
constexpr int kAlsaWaitMs = 50;
constexpr int kAlsaStallMs = 1000;  // no room for this long: the device is given up
// The sound server's stream: the latency asked for and the size of the
// server's requests.  Each request costs a wakeup here and in the server:
// 4 ms requests keep sending near 1 % of a core, and the server grants about
// 12 ms from key to sound (PulseAudio counts its own sink latency in).
constexpr int kPulseTargetMs = 16;
constexpr int kPulseRequestMs = 4;
constexpr int kPulseConnectMs = 1500;
// How long generation holds at the end of a Delay for the program to place
// its next edge; the device still has the rest of its buffer queued.
constexpr auto kYield = std::chrono::milliseconds(3);
constexpr int kHoldMinQueued = 6 * audio::kSamplesPerMs;  // and only with this much queued

enum class Sink { Paced, Alsa, Pulse };

// The WAV file of wav:PATH.  Its sizes are rewritten after every block of
// samples, so the file is complete whenever the program stops.
struct WavOut {
  int fd = -1;
  std::uint64_t dataBytes = 0;
  bool full = false;
};

struct SoundState {
  std::mutex mu;
  std::condition_variable wake;      // to the playback thread: something changed
  std::condition_variable progress;  // to a waiting Delay: samples were generated
  audio::Timeline tl;
  bool running = false;
  std::atomic<bool> quit{false};
  Sink sink = Sink::Paced;
  std::string status;
  std::int64_t waitTarget = -1;  // generator position a Delay waits for, -1: none
  // What the playback thread is waiting for, so that it is woken only when
  // it must be: for the program to act (idle), or until a time.
  bool threadIdle = false;
  // The playback thread has just ended a Delay and waits a moment for the
  // program to place what follows; waitsPlaced counts the Delays placed.
  bool threadYielding = false;
  std::uint64_t waitsPlaced = 0;
  Clock::time_point threadWakeAt = Clock::time_point::max();
  // Clock sinks: sample clockBase is due at clockStart.
  Clock::time_point clockStart;
  std::int64_t clockBase = 0;
  WavOut wav;
  // ALSA and the sound server: the stream is stopped while all is quiet
  bool suspended = false;
  std::int64_t prefill = 0;
#if defined(ZELTRAN_HAVE_ALSA)
  snd_pcm_t* pcm = nullptr;
  snd_pcm_uframes_t period = 96;
  snd_pcm_uframes_t buffer = 480;
#endif
  PulseStream pulse;
  std::thread thread;
};

SoundState& S() {
  static SoundState s;
  return s;
}

constexpr const char* kNoDevice = "No sound device: Morse is timed but silent.";

// ------------------------------------------------------------------ clock

std::int64_t ClockPosition(const SoundState& s, Clock::time_point now) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - s.clockStart).count();
  return s.clockBase + ns * audio::kSampleRate / 1000000000;
}

Clock::time_point ClockTimeOf(const SoundState& s, std::int64_t sample) {
  const std::int64_t ns = ((sample - s.clockBase) * 1000000000 + audio::kSampleRate - 1) / audio::kSampleRate;
  return s.clockStart + std::chrono::nanoseconds(ns);
}

void StartClock(SoundState& s) {
  s.clockStart = Clock::now();
  s.clockBase = s.tl.rendered;
}

// The first sample the device has not yet been given (where a new edge is
// measured from).
std::int64_t DevicePosition(const SoundState& s) {
  if (s.sink == Sink::Paced) return std::max(s.tl.rendered, ClockPosition(s, Clock::now()));
  // A stopped stream restarts with `prefill` samples queued ahead of any edge.
  return s.tl.rendered + (s.suspended ? s.prefill : 0);
}

// -------------------------------------------------------------------- WAV

void PutLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool PwriteAll(int fd, const void* data, std::size_t n, std::uint64_t at) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    at += static_cast<std::uint64_t>(w);
  }
  return true;
}

bool WavWriteSizes(WavOut& w) {
  unsigned char b[4];
  PutLe32(b, static_cast<std::uint32_t>(36 + w.dataBytes));
  if (!PwriteAll(w.fd, b, 4, 4)) return false;
  PutLe32(b, static_cast<std::uint32_t>(w.dataBytes));
  return PwriteAll(w.fd, b, 4, 40);
}

bool WavOpen(WavOut& w, const std::string& path) {
  w = WavOut{};
  w.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (w.fd < 0) return false;
  unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                         16,  0,   0,   0,   1, 0, 1, 0, 0,   0,   0,   0,   0,   0,   0,   0,
                         2,   0,   16,  0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
  PutLe32(h + 24, audio::kSampleRate);
  PutLe32(h + 28, audio::kSampleRate * 2);
  PutLe32(h + 4, 36);
  if (!PwriteAll(w.fd, h, sizeof h, 0)) {
    close(w.fd);
    w.fd = -1;
    return false;
  }
  return true;
}

void WavAppend(WavOut& w, const std::int16_t* samples, int count) {
  if (w.fd < 0 || w.full || count <= 0) return;
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * 2;
  if (44 + w.dataBytes + bytes > 0xFFFFFFF0u) {  // a RIFF file ends at 4 GB
    w.full = true;
    return;
  }
  unsigned char buf[kMaxChunk * 2];
  for (int i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint16_t>(samples[i]);
    buf[2 * i] = static_cast<unsigned char>(v & 0xFF);
    buf[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  // Samples first, then the sizes that take them in: a stop between the two
  // leaves a valid file that ends a block early.
  if (!PwriteAll(w.fd, buf, static_cast<std::size_t>(bytes), 44 + w.dataBytes)) {
    w.full = true;
    return;
  }
  w.dataBytes += bytes;
  if (!WavWriteSizes(w)) w.full = true;
}

void WavClose(WavOut& w) {
  if (w.fd < 0) return;
  WavWriteSizes(w);
  close(w.fd);
  w.fd = -1;
}

// True when a running stream has had nothing but silence for long enough
// to be stopped rather than fed.
bool QuietLongEnough(const SoundState& s) {
  std::int64_t quietSince = 0;
  return !s.suspended && s.waitTarget < 0 && audio::IsQuiet(s.tl, &quietSince) &&
         s.tl.rendered - quietSince >= kAlsaIdleGrace;
}

// Sleeps, locked, until the program places a sound or a wait; false when
// the output is shutting down instead.
bool AwaitSound(SoundState& s, std::unique_lock<std::mutex>& lock) {
  s.threadIdle = true;
  s.wake.wait(lock, [&] { return s.quit || s.waitTarget >= 0 || !audio::IsQuiet(s.tl, nullptr); });
  s.threadIdle = false;
  return !s.quit;
}

// Generates `count` samples for a buffered device, entered and left locked.
// A device asks for several milliseconds at a time; generated in one go,
// the samples after a Delay's end would run ahead of the program, which has
// not yet placed the edge that follows, and that edge would then land late.
// So generation stops at the end of a waiting Delay, wakes it, and lets the
// program place its next wait before going on, as long as the device has
// enough queued (`queued` frames when the request came) not to run dry.
void Generate(SoundState& s, std::unique_lock<std::mutex>& lock, std::int16_t* out, int count, int queued) {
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

// ------------------------------------------------------------------- ALSA

#if defined(ZELTRAN_HAVE_ALSA)
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// How much the device is given before it starts playing: all the buffer but
// one period.  Started on a single period, a stream through a sound server
// ran dry at once (the server takes what it is given in one gulp) and the
// samples written next were dropped: the first element after start-up lost
// its start, or all of it.
snd_pcm_uframes_t AlsaStartFill(snd_pcm_uframes_t period, snd_pcm_uframes_t buffer) {
  return buffer >= 2 * period ? buffer - period : buffer;
}

// Opens the PCM for 16-bit mono at 48 kHz with a period of about 2 ms and a
// buffer of about 10 ms; it starts playing once AlsaStartFill is queued.
// Every period costs the process a few wakeups (through a sound server, of
// its client thread too), so the period is 2 ms rather than 1; the buffer
// sets the latency from key to sound and how late the playback thread may
// be before the device runs dry.
snd_pcm_t* AlsaOpen(const std::string& name, snd_pcm_uframes_t& period, snd_pcm_uframes_t& buffer) {
  snd_lib_error_set_handler(SilentAlsaError);
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_sw_params_t* sw = nullptr;
  bool ok = snd_pcm_hw_params_malloc(&hw) == 0 && snd_pcm_sw_params_malloc(&sw) == 0;
  unsigned rate = audio::kSampleRate;
  period = 2 * audio::kSamplesPerMs;
  buffer = 10 * audio::kSamplesPerMs;
  ok = ok && snd_pcm_hw_params_any(pcm, hw) >= 0 &&
       snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
       snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16) >= 0 &&
       snd_pcm_hw_params_set_channels(pcm, hw, 1) >= 0 && snd_pcm_hw_params_set_rate_resample(pcm, hw, 1) >= 0 &&
       snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) >= 0 && rate == audio::kSampleRate &&
       snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) >= 0 &&
       snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0 &&
       snd_pcm_hw_params_get_period_size(hw, &period, nullptr) >= 0 &&
       snd_pcm_hw_params_get_buffer_size(hw, &buffer) >= 0 && period > 0 && period <= kMaxChunk &&
       buffer >= period;
  ok = ok && snd_pcm_sw_params_current(pcm, sw) >= 0 && snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 &&
       snd_pcm_sw_params_set_start_threshold(pcm, sw, AlsaStartFill(period, buffer)) >= 0 &&
       snd_pcm_sw_params_set_stop_threshold(pcm, sw, buffer) >= 0 && snd_pcm_sw_params(pcm, sw) >= 0 &&
       snd_pcm_prepare(pcm) >= 0;
  if (hw) snd_pcm_hw_params_free(hw);
  if (sw) snd_pcm_sw_params_free(sw);
  if (!ok) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

void AlsaClose(SoundState& s, bool drain) {
  if (!s.pcm) return;
  if (drain && !s.suspended) snd_pcm_drain(s.pcm);
  snd_pcm_close(s.pcm);
  s.pcm = nullptr;
  snd_config_update_free_global();
}

// The device has failed: go on paced by the clock, silent.
void AlsaGiveUp(SoundState& s) {
  AlsaClose(s, false);
  s.sink = Sink::Paced;
  s.suspended = false;
  s.status = kNoDevice;
  StartClock(s);
}

// One turn of the ALSA loop, entered and left with the lock held.
void AlsaTurn(SoundState& s, std::unique_lock<std::mutex>& lock) {
  if (QuietLongEnough(s)) {
    // Nothing but silence for a while: stop the stream rather than feed it.
    // Edges placed from now on are measured from the restart.
    s.suspended = true;
    lock.unlock();
    snd_pcm_drop(s.pcm);
    lock.lock();
    return;
  }
  if (s.suspended) {
    if (!AwaitSound(s, lock)) return;
    lock.unlock();
    const int r = snd_pcm_state(s.pcm) == SND_PCM_STATE_PREPARED ? 0 : snd_pcm_prepare(s.pcm);
    lock.lock();
    if (r < 0) {
      AlsaGiveUp(s);
      return;
    }
    // The device starts empty: fill it with silence up to the position that
    // new edges were placed from while it was stopped.  That is the start
    // threshold, so it starts playing with its buffer full.
    const std::int64_t fill = s.prefill;
    s.suspended = false;
    std::vector<std::int16_t> buf(static_cast<std::size_t>(fill));
    audio::RenderPcm16(s.tl, buf.data(), static_cast<int>(fill));
    lock.unlock();
    const auto frames = static_cast<snd_pcm_uframes_t>(fill);
    if (const snd_pcm_sframes_t w = snd_pcm_writei(s.pcm, buf.data(), frames);
        w < 0 && snd_pcm_recover(s.pcm, static_cast<int>(w), 1) >= 0)
      snd_pcm_writei(s.pcm, buf.data(), frames);
    lock.lock();
    return;
  }

  // Wait for room for a period.
  lock.unlock();
  const int period = static_cast<int>(s.period);
  const auto stallStart = Clock::now();
  snd_pcm_sframes_t avail = 0;
  bool failed = false;
  for (;;) {
    const int r = snd_pcm_wait(s.pcm, kAlsaWaitMs);
    avail = r < 0 ? r : snd_pcm_avail_update(s.pcm);
    if (avail >= period || s.quit) break;
    if (avail < 0 && snd_pcm_recover(s.pcm, static_cast<int>(avail), 1) < 0) {
      failed = true;
      break;
    }
    if (Clock::now() - stallStart > std::chrono::milliseconds(kAlsaStallMs)) {
      failed = true;
      break;
    }
  }
  if (failed) {
    lock.lock();
    AlsaGiveUp(s);
    return;
  }
  std::int16_t buf[kMaxChunk];
  while (avail >= period) {
    lock.lock();
    // Periods are short: no holding here (what the plugin of a sound server
    // reports as queued is not what the server holds).
    Generate(s, lock, buf, period, 0);
    lock.unlock();
    snd_pcm_sframes_t w = snd_pcm_writei(s.pcm, buf, s.period);
    if (w < 0) {
      // An underrun: start again and write the period once more.
      if (snd_pcm_recover(s.pcm, static_cast<int>(w), 1) < 0) {
        lock.lock();
        AlsaGiveUp(s);
        return;
      }
      w = snd_pcm_writei(s.pcm, buf, s.period);
      if (w < 0) break;
    }
    avail -= period;
  }
  lock.lock();
}
#endif

// ----------------------------------------------------------- sound server

// The server has failed or gone: go on paced by the clock, silent.
void PulseGiveUp(SoundState& s) {
  s.pulse.Close();
  s.sink = Sink::Paced;
  s.suspended = false;
  s.status = kNoDevice;
  StartClock(s);
}

// One turn of the sound-server loop, entered and left with the lock held;
// the same course as AlsaTurn: corked while quiet, restarted with its start
// fill queued, otherwise each request answered with samples generated then.
void PulseTurn(SoundState& s, std::unique_lock<std::mutex>& lock) {
  if (QuietLongEnough(s)) {
    s.suspended = true;
    lock.unlock();
    s.pulse.Cork(true);
    s.pulse.Flush();  // only silence is queued
    lock.lock();
    return;
  }
  std::vector<std::int16_t> buf;
  if (s.suspended) {
    if (!AwaitSound(s, lock)) return;
    const std::int64_t fill = s.prefill;
    s.suspended = false;
    buf.resize(static_cast<std::size_t>(fill));
    audio::RenderPcm16(s.tl, buf.data(), static_cast<int>(fill));
    lock.unlock();
    const bool ok = s.pulse.Write(buf.data(), static_cast<int>(fill));
    if (ok) s.pulse.Cork(false);
    lock.lock();
    if (!ok) PulseGiveUp(s);
    return;
  }

  lock.unlock();
  const int request = s.pulse.Granted().request;
  const auto stallStart = Clock::now();
  int room = 0;
  for (;;) {
    room = s.pulse.WaitForRoom(request, kAlsaWaitMs);
    if (room < 0 || room >= request || s.quit) break;
    if (Clock::now() - stallStart > std::chrono::milliseconds(kAlsaStallMs)) {
      room = -1;
      break;
    }
  }
  lock.lock();
  if (room < 0) {
    PulseGiveUp(s);
    return;
  }
  if (s.quit) return;
  // The whole room at once: the server then holds its target latency.
  buf.resize(static_cast<std::size_t>(room));
  Generate(s, lock, buf.data(), room, s.pulse.Granted().target - room);
  lock.unlock();
  const bool ok = s.pulse.Write(buf.data(), room);
  lock.lock();
  if (!ok) PulseGiveUp(s);
}

// ------------------------------------------------------------ clock sinks

// One turn of the clock loop (wav: and none), entered and left locked:
// generates everything the clock says has been played, then sleeps until
// a Delay's end is due, the file should be extended, or something changes.
void ClockTurn(SoundState& s, std::unique_lock<std::mutex>& lock) {
  std::int16_t buf[kMaxChunk];
  const std::int64_t due = ClockPosition(s, Clock::now());
  while (s.tl.rendered < due) {
    const int n = static_cast<int>(std::min<std::int64_t>(due - s.tl.rendered, kMaxChunk));
    audio::RenderPcm16(s.tl, buf, n);
    lock.unlock();
    s.progress.notify_all();
    WavAppend(s.wav, buf, n);
    lock.lock();
  }
  if (s.quit) return;
  if (s.waitTarget < 0 && audio::IsQuiet(s.tl, nullptr)) {
    // Silence from here on: nothing to do until the program acts.  The
    // silence is written when it does (or at the end).
    AwaitSound(s, lock);
    return;
  }
  // Awake for the end of a Delay, and (writing a file) often enough to keep
  // the file current; a Delay that ends sooner wakes the thread early.
  Clock::time_point next = s.wav.fd >= 0 ? Clock::now() + kWavWake : Clock::time_point::max();
  if (s.waitTarget >= 0) next = std::min(next, ClockTimeOf(s, s.waitTarget));
  s.threadWakeAt = next;
  if (next == Clock::time_point::max())
    s.wake.wait(lock);
  else
    s.wake.wait_until(lock, next);
  s.threadWakeAt = Clock::time_point::max();
}

void PlaybackThread() {
  SoundState& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  while (!s.quit) {
#if defined(ZELTRAN_HAVE_ALSA)
    if (s.sink == Sink::Alsa) {
      AlsaTurn(s, lock);
      continue;
    }
#endif
    if (s.sink == Sink::Pulse) {
      PulseTurn(s, lock);
      continue;
    }
    ClockTurn(s, lock);
  }
  // The end: everything up to the cursor (the stop ramps included) goes out
  // at once; a clock sink also gets the silence up to now.
  audio::SilenceAll(s.tl, s.tl.rendered);
  std::int64_t end = s.tl.cursor + s.tl.params.rampSamples;
  if (s.sink == Sink::Paced) end = std::max(end, ClockPosition(s, Clock::now()));
  std::int16_t buf[kMaxChunk];
  while (s.tl.rendered < end) {
    const int n = static_cast<int>(std::min<std::int64_t>(end - s.tl.rendered, kMaxChunk));
    audio::RenderPcm16(s.tl, buf, n);
    lock.unlock();
#if defined(ZELTRAN_HAVE_ALSA)
    if (s.sink == Sink::Alsa && !s.suspended) {
      for (int done = 0; done < n;) {
        snd_pcm_sframes_t w =
            snd_pcm_writei(s.pcm, buf + done, static_cast<snd_pcm_uframes_t>(n - done));
        if (w < 0) {
          if (snd_pcm_recover(s.pcm, static_cast<int>(w), 1) < 0) break;
          continue;
        }
        done += static_cast<int>(w);
      }
    }
#endif
    if (s.sink == Sink::Pulse && !s.suspended) s.pulse.Write(buf, n);
    WavAppend(s.wav, buf, n);
    lock.lock();
  }
  s.progress.notify_all();
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

void Tone(int voice, int hz) {
  SoundState& s = S();
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.running) return;
    audio::SetTone(s.tl, voice, hz, DevicePosition(s));
    wake = s.threadIdle;
  }
  if (wake) s.wake.notify_one();
}

}  // namespace

void SoundInit() {
  SoundState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (s.running) return;
  audio::ResetTimeline(s.tl, audio::TimelineParams{});
  s.quit = false;
  s.waitTarget = -1;
  s.threadIdle = false;
  s.threadWakeAt = Clock::time_point::max();
  s.suspended = false;
  s.status.clear();
  s.sink = Sink::Paced;
  s.wav = WavOut{};

  std::string mode = Env("ZELTRAN_AUDIO");
  if (mode.empty()) mode = "auto";
  if (mode == "none") {
    // silent, paced by the clock
  } else if (mode.rfind("wav:", 0) == 0) {
    const std::string path = mode.substr(4);
    if (path.empty() || !WavOpen(s.wav, path))
      s.status = "Cannot write the sound file " + path + ": Morse is timed but silent.";
  } else if (mode == "pulse" || mode.rfind("pulse:", 0) == 0 ||
             (mode == "auto" && s.pulse.Open("", kPulseTargetMs, kPulseRequestMs, kPulseConnectMs))) {
    if (s.pulse.IsOpen() || s.pulse.Open(mode.size() > 6 ? mode.substr(6) : "", kPulseTargetMs, kPulseRequestMs,
                                         kPulseConnectMs)) {
      // Connected corked: the first sound starts it, as after an idle spell.
      const PulseStream::Buffer& b = s.pulse.Granted();
      s.sink = Sink::Pulse;
      s.suspended = true;
      s.prefill = std::max(b.startFill, b.target - b.request);
    } else {
      s.status = kNoDevice;
    }
  } else if (mode == "auto" || mode.rfind("alsa:", 0) == 0) {
#if defined(ZELTRAN_HAVE_ALSA)
    const std::string device = mode == "auto" ? "default" : mode.substr(5);
    s.pcm = device.empty() ? nullptr : AlsaOpen(device, s.period, s.buffer);
    if (s.pcm) {
      // The stream is started by the first sound, as after an idle spell.
      s.sink = Sink::Alsa;
      s.suspended = true;
      s.prefill = static_cast<std::int64_t>(AlsaStartFill(s.period, s.buffer));
    } else {
      s.status = kNoDevice;
    }
#else
    s.status = kNoDevice;
#endif
  } else {
    s.status = "ZELTRAN_AUDIO=" + mode + " is not understood: Morse is timed but silent.";
  }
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
  SoundState& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.running) return;
    s.running = false;
    s.quit = true;
    // Under the lock: the playback thread closes the stream only while it
    // holds it.
    s.pulse.Wakeup();
  }
  s.wake.notify_all();
  if (s.thread.joinable()) s.thread.join();
  std::lock_guard<std::mutex> lock(s.mu);
#if defined(ZELTRAN_HAVE_ALSA)
  AlsaClose(s, true);
#endif
  if (s.pulse.IsOpen()) {
    if (!s.suspended) s.pulse.Drain(kAlsaStallMs);
    s.pulse.Close();
  }
  WavClose(s.wav);
  s.waitTarget = -1;
  s.progress.notify_all();
}

void SpeakerOn(int hz) { Tone(audio::kSpeakerVoice, hz); }
void SpeakerOff() { Tone(audio::kSpeakerVoice, 0); }
void SineOn(int hz) { Tone(audio::kDacVoice, hz); }
void SineOff() { Tone(audio::kDacVoice, 0); }

std::string SoundStatus() {
  SoundState& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.status;
}

void Delay(int ms) {
  SoundState& s = S();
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
      s.threadIdle || s.threadYielding || (s.sink == Sink::Paced && ClockTimeOf(s, target) < s.threadWakeAt);
  lock.unlock();
  if (wake) s.wake.notify_one();
  Present();
  lock.lock();
  s.progress.wait(lock, [&] { return s.tl.rendered >= target || !s.running; });
  s.waitTarget = -1;
}

}  // namespace plat
