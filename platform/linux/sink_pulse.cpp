// pulse[:SINK], and auto when a server answers: a stream of our own on the
// PulseAudio server (or PipeWire's pulse service), corked while all is quiet,
// each of its requests answered with samples generated then.  A build
// without libpulse has a stream that never connects (pulse_stream.cpp).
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

// The stream: the latency asked for and the size of the server's requests.
// Each request costs a wakeup here and in the server: 4 ms requests keep
// sending near 1 % of a core, and the server grants about 12 ms from key to
// sound (PulseAudio counts its own sink latency in).
constexpr int kPulseTargetMs = 16;
constexpr int kPulseRequestMs = 4;
// The server is looked at this often while the stream stands corked.
constexpr auto kIdleCheckEvery = std::chrono::seconds(1);

class PulseSink final : public SoundSink {
 public:
  bool Open(const std::string& sink, int timeoutMs) {
    return stream_.Open(sink, kPulseTargetMs, kPulseRequestMs, timeoutMs);
  }

  SinkKind Kind() const override { return SinkKind::Pulse; }
  std::int64_t RestartFill() const override {
    const PulseStream::Buffer& b = stream_.Granted();
    return std::max(b.startFill, b.target - b.request);
  }
  TurnOutcome Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) override;
  void WriteLast(const std::int16_t* samples, int count) override { stream_.Write(samples, count); }
  void Wakeup() override { stream_.Wakeup(); }

  void Close(bool drain) override {
    if (drain && stream_.IsOpen()) stream_.Drain(kDeviceStallMs);
    stream_.Close();
  }

 private:
  PulseStream stream_;
};

// One turn of the sound-server loop, entered and left with the lock held;
// the same course as the ALSA sink's: corked while quiet, restarted with its
// start fill queued, otherwise each request answered with samples generated
// then.
TurnOutcome PulseSink::Turn(PlaybackState& s, std::unique_lock<std::mutex>& lock) {
  if (QuietLongEnough(s)) {
    s.suspended = true;
    lock.unlock();
    stream_.Cork(true);
    stream_.Flush();  // only silence is queued
    lock.lock();
    return TurnOutcome::kGoOn;
  }
  std::vector<std::int16_t> buf;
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
    const std::int64_t fill = s.prefill;
    s.suspended = false;
    buf.resize(static_cast<std::size_t>(fill));
    audio::RenderPcm16(s.tl, buf.data(), static_cast<int>(fill));
    lock.unlock();
    const bool ok = stream_.Write(buf.data(), static_cast<int>(fill));
    if (ok) stream_.Cork(false);
    lock.lock();
    return ok ? TurnOutcome::kGoOn : TurnOutcome::kFailed;
  }

  lock.unlock();
  const int request = stream_.Granted().request;
  const auto stallStart = Clock::now();
  int room = 0;
  for (;;) {
    room = stream_.WaitForRoom(request, kDeviceWaitMs);
    if (room < 0 || room >= request || s.quit) break;
    if (Clock::now() - stallStart > std::chrono::milliseconds(kDeviceStallMs)) {
      room = -1;
      break;
    }
  }
  lock.lock();
  if (room < 0) return TurnOutcome::kFailed;
  if (s.quit) return TurnOutcome::kGoOn;
  // The whole room at once: the server then holds its target latency.
  buf.resize(static_cast<std::size_t>(room));
  Generate(s, lock, buf.data(), room, stream_.Granted().target - room);
  lock.unlock();
  const bool ok = stream_.Write(buf.data(), room);
  lock.lock();
  return ok ? TurnOutcome::kGoOn : TurnOutcome::kFailed;
}

}  // namespace

bool PulseSinkBuilt() { return PulseStream::Built(); }

std::unique_ptr<SoundSink> OpenPulseSink(const std::string& sink, int timeoutMs) {
  auto out = std::make_unique<PulseSink>();
  if (!out->Open(sink, timeoutMs)) return nullptr;
  return out;
}

}  // namespace plat
