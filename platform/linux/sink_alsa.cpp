// SPDX-License-Identifier: GPL-3.0-or-later
// alsa:DEVICE, and auto without a sound server: an ALSA PCM fed one period
// at a time as it has room.  A build without libasound has the opener alone,
// which opens nothing.
#include <memory>
#include <string>

#include "platform/linux/sound_sink.h"

#if defined(ZELTRAN_HAVE_ALSA)
#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/tone_timeline.h"
#include "platform/linux/playback_state.h"

namespace plat {
namespace {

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

class AlsaSink final : public SoundSink {
 public:
  AlsaSink(snd_pcm_t* pcm, snd_pcm_uframes_t period, snd_pcm_uframes_t buffer)
      : pcm_(pcm), period_(period), buffer_(buffer) {}
  ~AlsaSink() override { Close(false); }

  SinkKind Kind() const override { return SinkKind::Alsa; }
  std::int64_t RestartFill() const override { return static_cast<std::int64_t>(AlsaStartFill(period_, buffer_)); }
  TurnOutcome Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) override;

  void WriteLast(const std::int16_t* samples, int count) override {
    for (int done = 0; done < count;) {
      snd_pcm_sframes_t w = snd_pcm_writei(pcm_, samples + done, static_cast<snd_pcm_uframes_t>(count - done));
      if (w < 0) {
        if (snd_pcm_recover(pcm_, static_cast<int>(w), 1) < 0) break;
        continue;
      }
      done += static_cast<int>(w);
    }
  }

  void Close(bool drain) override {
    if (!pcm_) return;
    if (drain) snd_pcm_drain(pcm_);
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    snd_config_update_free_global();
  }

 private:
  snd_pcm_t* pcm_;
  snd_pcm_uframes_t period_;
  snd_pcm_uframes_t buffer_;
};

// One turn of the ALSA loop, entered and left with the lock held.
TurnOutcome AlsaSink::Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  if (QuietLongEnough(s)) {
    // Nothing but silence for a while: stop the stream rather than feed it.
    // Edges placed from now on are measured from the restart.
    s.suspended = true;
    lock.unlock();
    snd_pcm_drop(pcm_);
    lock.lock();
    return TurnOutcome::kGoOn;
  }
  if (s.suspended) {
    if (!AwaitSound(s, lock)) return TurnOutcome::kGoOn;
    lock.unlock();
    const int r = snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED ? 0 : snd_pcm_prepare(pcm_);
    lock.lock();
    if (r < 0) return TurnOutcome::kFailed;
    // The device starts empty: fill it with silence up to the position that
    // new edges were placed from while it was stopped.  That is the start
    // threshold, so it starts playing with its buffer full.
    const std::int64_t fill = s.prefill;
    s.suspended = false;
    std::vector<std::int16_t> buf(static_cast<std::size_t>(fill));
    audio::RenderPcm16(s.tl, buf.data(), static_cast<int>(fill));
    lock.unlock();
    const auto frames = static_cast<snd_pcm_uframes_t>(fill);
    if (const snd_pcm_sframes_t w = snd_pcm_writei(pcm_, buf.data(), frames);
        w < 0 && snd_pcm_recover(pcm_, static_cast<int>(w), 1) >= 0)
      snd_pcm_writei(pcm_, buf.data(), frames);
    lock.lock();
    return TurnOutcome::kGoOn;
  }

  // Wait for room for a period.
  lock.unlock();
  const int period = static_cast<int>(period_);
  const auto stallStart = Clock::now();
  snd_pcm_sframes_t avail = 0;
  bool failed = false;
  for (;;) {
    const int r = snd_pcm_wait(pcm_, kDeviceWaitMs);
    avail = r < 0 ? r : snd_pcm_avail_update(pcm_);
    if (avail >= period || s.quit) break;
    if (avail < 0 && snd_pcm_recover(pcm_, static_cast<int>(avail), 1) < 0) {
      failed = true;
      break;
    }
    if (Clock::now() - stallStart > std::chrono::milliseconds(kDeviceStallMs)) {
      failed = true;
      break;
    }
  }
  if (failed) {
    lock.lock();
    return TurnOutcome::kFailed;
  }
  std::int16_t buf[kMaxChunk];
  while (avail >= period) {
    lock.lock();
    // Periods are short: no holding here (what the plugin of a sound server
    // reports as queued is not what the server holds).
    Generate(s, lock, buf, period, 0);
    lock.unlock();
    snd_pcm_sframes_t w = snd_pcm_writei(pcm_, buf, period_);
    if (w < 0) {
      // An underrun: start again and write the period once more.
      if (snd_pcm_recover(pcm_, static_cast<int>(w), 1) < 0) {
        lock.lock();
        return TurnOutcome::kFailed;
      }
      w = snd_pcm_writei(pcm_, buf, period_);
      if (w < 0) break;
    }
    avail -= period;
  }
  lock.lock();
  return TurnOutcome::kGoOn;
}

}  // namespace

bool AlsaSinkBuilt() { return true; }

std::unique_ptr<SoundSink> OpenAlsaSink(const std::string& device) {
  if (device.empty()) return nullptr;
  snd_pcm_uframes_t period = 0, buffer = 0;
  snd_pcm_t* pcm = AlsaOpen(device, period, buffer);
  if (!pcm) return nullptr;
  return std::make_unique<AlsaSink>(pcm, period, buffer);
}

}  // namespace plat

#else  // built without libasound

namespace plat {
bool AlsaSinkBuilt() { return false; }
std::unique_ptr<SoundSink> OpenAlsaSink(const std::string&) { return nullptr; }
}  // namespace plat

#endif
