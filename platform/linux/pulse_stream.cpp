// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/pulse_stream.h"

#if defined(ZELTRAN_HAVE_PULSE)
#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/audio/server_cycles.h"

namespace plat {

using Clock = std::chrono::steady_clock;

// A server that takes samples in cycles is asked for its timing
// (AskCycleTiming) no more often than this: each is a round trip to it and a
// wakeup here.  With requests every quarter of a second that is every
// fourth one, so that one or two replies stand within ServerCycles::kKept.
constexpr auto kAskEvery = std::chrono::milliseconds(900);

struct PulseStream::Impl {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  Buffer granted;
  std::atomic<long> underruns{0};
  std::atomic<bool> woken{false};
  // Whether the server takes samples in whole cycles, never back (PipeWire).
  bool cycles = false;
  // What the replies to AskCycleTiming since the stream last started say of
  // the server's cycles.
  audio::ServerCycles replies;
  Clock::time_point lastAsked;
  // Counts the stops and flushes: a reply to a request made before the
  // last one tells of samples that are gone.
  std::uint64_t generation = 0, askedIn = 0;

  void Forget() {
    replies.Clear();
    lastAsked = Clock::time_point{};
    ++generation;
  }

  // The reply to a timing request made just after the server asked for
  // samples, so just after a cycle: while the stream plays, what it had
  // taken by then is kept (the earliest reply, relative to what it had
  // taken, is late by no more than the quickest reply).
  void Reported() {
    if (askedIn != generation) return;
    const pa_timing_info* t = pa_stream_get_timing_info(stream);
    if (!t || !t->playing || t->read_index_corrupt || t->read_index < 0 || !t->synchronized_clocks) return;
    timeval wall{};
    ::gettimeofday(&wall, nullptr);
    const Clock::time_point now = Clock::now();
    if (pa_timeval_cmp(&wall, &t->timestamp) < 0) return;
    const pa_usec_t sinceReport = pa_timeval_diff(&wall, &t->timestamp);
    if (sinceReport > 100000) return;
    replies.Reply(now - std::chrono::microseconds(sinceReport), t->read_index / 2, 48000);
  }

  bool Good() const {
    return context && stream && pa_context_get_state(context) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream) == PA_STREAM_READY;
  }

  // Runs the loop once: waits for an event (at most timeoutMs, or until a
  // wakeup) and dispatches it.  False when the loop has failed.
  bool Iterate(int timeoutMs) {
    if (pa_mainloop_prepare(loop, timeoutMs < 0 ? -1 : timeoutMs * 1000) < 0) return false;
    if (pa_mainloop_poll(loop) < 0) return false;
    return pa_mainloop_dispatch(loop) >= 0;
  }

  // Iterates until done() or the deadline; false on a failure or time-out.
  template <typename Done, typename Failed>
  bool RunUntil(Clock::time_point deadline, Done done, Failed failed) {
    while (!done()) {
      if (failed()) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      if (!Iterate(static_cast<int>(left))) return false;
    }
    return true;
  }

  void Finish(pa_operation* op) {
    if (op) pa_operation_unref(op);
  }
};

PulseStream::PulseStream() : impl_(std::make_unique<Impl>()) {}
PulseStream::~PulseStream() { Close(); }

bool PulseStream::IsOpen() const { return impl_->stream != nullptr; }
const PulseStream::Buffer& PulseStream::Granted() const { return impl_->granted; }
long PulseStream::Underruns() const { return impl_->underruns.load(); }

bool PulseStream::Open(const std::string& sink, int targetFrames, int serverFrames, int timeoutMs) {
  Close();
  Impl& p = *impl_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  p.loop = pa_mainloop_new();
  if (!p.loop) return false;
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Zeltran");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "zeltran");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
  // PipeWire's pulse service keeps a stream's cycle no shorter than its
  // pulse.min.quantum (256 frames, 5.3 ms, as shipped) unless the client
  // says otherwise; PulseAudio ignores the property.
  const std::string quantum = std::to_string(std::max(serverFrames, 1)) + "/48000";
  pa_proplist_sets(props, "pulse.min.quantum", quantum.c_str());
  p.context = pa_context_new_with_proplist(pa_mainloop_get_api(p.loop), "Zeltran", props);
  pa_proplist_free(props);
  if (!p.context || pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    Close();
    return false;
  }
  const bool connected = p.RunUntil(
      deadline, [&] { return pa_context_get_state(p.context) == PA_CONTEXT_READY; },
      [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(p.context)); });
  if (!connected) {
    Close();
    return false;
  }

  // Which server it is ("PulseAudio (on PipeWire 0.3.65)" from PipeWire).
  pa_operation* info = pa_context_get_server_info(
      p.context,
      [](pa_context*, const pa_server_info* i, void* self) {
        static_cast<Impl*>(self)->cycles = i && i->server_name && std::strstr(i->server_name, "PipeWire");
      },
      &p);
  if (info) {
    p.RunUntil(
        deadline, [&] { return pa_operation_get_state(info) != PA_OPERATION_RUNNING; },
        [&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(p.context)); });
    pa_operation_unref(info);
  }

  const pa_sample_spec format{PA_SAMPLE_S16NE, 48000, 1};
  p.stream = pa_stream_new(p.context, "Morse", &format, nullptr);
  if (!p.stream) {
    Close();
    return false;
  }
  pa_stream_set_underflow_callback(
      p.stream, [](pa_stream*, void* self) { static_cast<Impl*>(self)->underruns.fetch_add(1); }, &p);

  constexpr std::uint32_t kFrameBytes = 2;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(targetFrames) * kFrameBytes;
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(std::max(targetFrames / 2 - serverFrames, 1)) * kFrameBytes;
  attr.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED |
                                                    PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_NOT_MONOTONIC);
  if (pa_stream_connect_playback(p.stream, sink.empty() ? nullptr : sink.c_str(), &attr, flags, nullptr, nullptr) <
      0) {
    Close();
    return false;
  }
  const bool ready = p.RunUntil(
      deadline, [&] { return pa_stream_get_state(p.stream) == PA_STREAM_READY; },
      [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(p.stream)); });
  const pa_buffer_attr* got = ready ? pa_stream_get_buffer_attr(p.stream) : nullptr;
  if (!got || got->tlength < kFrameBytes || got->minreq < kFrameBytes) {
    Close();
    return false;
  }
  p.granted.target = static_cast<int>(got->tlength / kFrameBytes);
  p.granted.request = static_cast<int>(got->minreq / kFrameBytes);
  p.granted.startFill = static_cast<int>(got->prebuf / kFrameBytes);
  // What the server keeps of its own comes with its first timing report.
  pa_operation* timing = pa_stream_update_timing_info(p.stream, nullptr, nullptr);
  if (timing) {
    p.RunUntil(
        deadline, [&] { return pa_operation_get_state(timing) != PA_OPERATION_RUNNING; },
        [&] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(p.stream)); });
    pa_operation_unref(timing);
  }
  const pa_timing_info* t = pa_stream_get_timing_info(p.stream);
  if (t) p.granted.server = static_cast<int>((t->configured_sink_usec * 48000 + 500000) / 1000000);
  return true;
}

void PulseStream::Close() {
  Impl& p = *impl_;
  if (p.stream) {
    pa_stream_set_underflow_callback(p.stream, nullptr, nullptr);
    pa_stream_disconnect(p.stream);
    pa_stream_unref(p.stream);
    p.stream = nullptr;
  }
  if (p.context) {
    pa_context_disconnect(p.context);
    pa_context_unref(p.context);
    p.context = nullptr;
  }
  if (p.loop) {
    pa_mainloop_free(p.loop);
    p.loop = nullptr;
  }
  p.granted = Buffer{};
  p.cycles = false;
  p.Forget();
}

int PulseStream::WaitForRoom(int frames, int timeoutMs) {
  Impl& p = *impl_;
  if (!p.stream) return -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!p.Good()) return -1;
    const std::size_t room = pa_stream_writable_size(p.stream);
    if (room == static_cast<std::size_t>(-1)) return -1;
    const int have = static_cast<int>(room / 2);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (have >= frames || left <= 0 || p.woken.exchange(false)) return have;
    // Returns on the server's next request, a wakeup or the time-out.
    if (!p.Iterate(static_cast<int>(left))) return -1;
  }
}

bool PulseStream::Write(const std::int16_t* samples, int frames) {
  Impl& p = *impl_;
  if (!p.Good() || frames <= 0) return frames <= 0;
  return pa_stream_write(p.stream, samples, static_cast<std::size_t>(frames) * 2, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

bool PulseStream::WriteBack(const std::int16_t* samples, int frames, std::int64_t back) {
  Impl& p = *impl_;
  if (!p.Good() || frames <= 0) return frames <= 0;
  return pa_stream_write(p.stream, samples, static_cast<std::size_t>(frames) * 2, nullptr, -2 * back,
                         PA_SEEK_RELATIVE) == 0;
}

bool PulseStream::Position(std::int64_t* playing, std::int64_t* writeEnd) {
  Impl& p = *impl_;
  if (!p.Good()) return false;
  const pa_timing_info* t = pa_stream_get_timing_info(p.stream);
  pa_usec_t usec = 0;
  if (!t || t->write_index_corrupt || pa_stream_get_time(p.stream, &usec) < 0) return false;
  *playing = static_cast<std::int64_t>(usec * 48000 / 1000000);
  *writeEnd = t->write_index / 2;
  return true;
}

bool PulseStream::NextUntaken(std::int64_t* index, std::int64_t* writeEnd) {
  Impl& p = *impl_;
  if (!p.cycles || !p.replies.Known() || !p.Good()) return false;
  const pa_timing_info* t = pa_stream_get_timing_info(p.stream);
  if (!t || t->write_index_corrupt) return false;
  if (!p.replies.NextUntaken(Clock::now(), 48000, index)) return false;
  *writeEnd = t->write_index / 2;
  return true;
}

void PulseStream::UpdateTiming() {
  Impl& p = *impl_;
  if (p.Good()) p.Finish(pa_stream_update_timing_info(p.stream, nullptr, nullptr));
  if (p.loop) pa_mainloop_iterate(p.loop, 0, nullptr);
}

void PulseStream::AskCycleTiming() {
  Impl& p = *impl_;
  if (!p.cycles || !p.Good()) return;
  const Clock::time_point now = Clock::now();
  if (now - p.lastAsked < kAskEvery) return;
  p.lastAsked = now;
  p.askedIn = p.generation;
  p.Finish(pa_stream_update_timing_info(
      p.stream, [](pa_stream*, int ok, void* self) { if (ok) static_cast<Impl*>(self)->Reported(); }, &p));
}

void PulseStream::Cork(bool corked) {
  Impl& p = *impl_;
  p.Forget();  // what the cycles were does not carry over a stop
  if (p.Good()) p.Finish(pa_stream_cork(p.stream, corked ? 1 : 0, nullptr, nullptr));
  // Sends the request now rather than at the next wait.
  if (p.loop) pa_mainloop_iterate(p.loop, 0, nullptr);
}

void PulseStream::Flush() {
  Impl& p = *impl_;
  p.Forget();
  if (p.Good()) p.Finish(pa_stream_flush(p.stream, nullptr, nullptr));
  if (p.loop) pa_mainloop_iterate(p.loop, 0, nullptr);
}

void PulseStream::Drain(int timeoutMs) {
  Impl& p = *impl_;
  if (!p.Good()) return;
  pa_operation* op = pa_stream_drain(p.stream, nullptr, nullptr);
  if (!op) return;
  p.RunUntil(
      Clock::now() + std::chrono::milliseconds(timeoutMs),
      [&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, [&] { return !p.Good(); });
  pa_operation_unref(op);
}

void PulseStream::Wakeup() {
  impl_->woken = true;
  if (impl_->loop) pa_mainloop_wakeup(impl_->loop);
}

bool PulseStream::Alive() {
  Impl& p = *impl_;
  if (!p.stream) return false;
  // Everything that has come in (a timing report may come before the end
  // of the connection).
  for (int i = 0; i < 16; ++i) {
    const int dispatched = pa_mainloop_iterate(p.loop, 0, nullptr);
    if (dispatched < 0) return false;
    if (dispatched == 0) break;
  }
  return p.Good();
}

bool PulseStream::TakesCycles() const { return impl_->cycles; }
bool PulseStream::Built() { return true; }

}  // namespace plat

#else  // built without libpulse: there is never a server

namespace plat {
struct PulseStream::Impl {
  Buffer granted;
};
PulseStream::PulseStream() : impl_(std::make_unique<Impl>()) {}
PulseStream::~PulseStream() = default;
bool PulseStream::Open(const std::string&, int, int, int) { return false; }
void PulseStream::Close() {}
bool PulseStream::IsOpen() const { return false; }
const PulseStream::Buffer& PulseStream::Granted() const { return impl_->granted; }
int PulseStream::WaitForRoom(int, int) { return -1; }
bool PulseStream::Write(const std::int16_t*, int) { return false; }
bool PulseStream::WriteBack(const std::int16_t*, int, std::int64_t) { return false; }
bool PulseStream::Position(std::int64_t*, std::int64_t*) { return false; }
bool PulseStream::NextUntaken(std::int64_t*, std::int64_t*) { return false; }
void PulseStream::UpdateTiming() {}
void PulseStream::AskCycleTiming() {}
void PulseStream::Cork(bool) {}
void PulseStream::Flush() {}
void PulseStream::Drain(int) {}
void PulseStream::Wakeup() {}
long PulseStream::Underruns() const { return 0; }
bool PulseStream::Alive() { return false; }
bool PulseStream::TakesCycles() const { return false; }
bool PulseStream::Built() { return false; }
}  // namespace plat

#endif
