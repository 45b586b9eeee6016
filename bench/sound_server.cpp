// SPDX-License-Identifier: GPL-3.0-or-later
// What the sound server costs, and how long a hand key takes to sound,
// measured together on the real binary against one sound server (a private
// PulseAudio or PipeWire's PulseAudio service: bench/sound_servers.sh runs
// this under each one installed).  Prints figures; asserts nothing.
//
//  1. Cost: random groups at 60 cpm (F6) on a pseudo-terminal, with
//     ZELTRAN_AUDIO=none and then auto (the server), in turns, the same
//     number of seconds each; the CPU time of all the program's threads
//     (/proc/PID/task/*/schedstat) over that time, and the ratio of the two.
//     The server's own processes (ZELTRAN_SERVER_PIDS) are shown beside.
//  2. Key to sidetone: the binary at its prompt, a FIFO standing in for the
//     joystick device (struct js_event), the hand key (switch 0) closed and
//     opened again and again; the sink's monitor recorded in this process in
//     blocks of 240 frames, 5 ms (ZELTRAN_BENCH_CAPTURE_FRAMES), as a desktop
//     recorder would.
//     The figure runs from the write of the closing event to the time the
//     sink played the tone's first sample (its first sample above a small
//     threshold, a little before the nominal edge: the ramp is centred on
//     it).  When a sample was played is taken from the server's own clock
//     of the recording (which sample is being captured now, by a report
//     asked for at each block: on PulseAudio libpulse's smoothed clock,
//     pa_stream_get_time, around the closure; on PipeWire the reports as
//     they came, from just after the closure on, since its recording steps
//     against the clock where it changes its cycle: see Recorder::Raw), not
//     from when the block holding it arrived here, so the capture path's
//     delay is not counted in (it is printed).  Three cases: closures after
//     a quiet spell of about a second, closures 100-300 ms apart, as when a
//     character is keyed, and closures after quiet long enough for the
//     program to have stopped its stream (ZELTRAN_BENCH_STOPPED of them,
//     else up to 8).  Tones whose ramp lost its start (a click) are counted,
//     what the server granted the stream (pactl's view of it while it
//     plays) is shown, and on PipeWire where the recording's clock stepped.
//     ZELTRAN_BENCH_EACH=1 prints every closure's figure.
//
// Usage: bench_sound_server [seconds-per-cost-run (0: none) [closures-per-case]]
#include <fcntl.h>
#include <linux/joystick.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"
#include "tests/common/program_pty.h"

#if __has_include(<pulse/pulseaudio.h>)
#include <pulse/pulseaudio.h>
#define BENCH_HAVE_PULSE 1
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

std::vector<pid_t> ServerPids() {
  std::vector<pid_t> pids;
  const char* env = std::getenv("ZELTRAN_SERVER_PIDS");
  std::istringstream in(env ? env : "");
  pid_t p;
  while (in >> p) pids.push_back(p);
  return pids;
}

long long ServerCpu(const std::vector<pid_t>& pids) {
  long long ns = 0;
  for (pid_t p : pids) ns += CpuNanoseconds(p);
  return ns;
}

// The binary on a pseudo-terminal whose output is read (and dropped, once
// looked at) by a thread of its own, so that it never waits on its screen.
class Program {
 public:
  Program(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& env) {
    pid_ = testenv::StartOnPty(dir, env, &master_);
    reader_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mu_);
        seen_.append(buf, static_cast<std::size_t>(n));
        if (seen_.size() > 65536) seen_.erase(0, seen_.size() - 4096);
      }
    });
  }
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
  }
  pid_t Pid() const { return pid_; }
  bool WaitFor(const std::string& text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        const std::size_t at = seen_.find(text);
        if (at != std::string::npos) {
          seen_.erase(0, at + text.size());
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Send(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");
  }
  // Past the logo to the prompt.
  bool ToPrompt() {
    if (!WaitFor("\xe2\x96\x91", 10000)) return false;
    Send("x");
    if (!WaitFor("cpm", 10000)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string seen_;
  std::thread reader_;
};

struct Cost {
  double program = 0, server = 0;  // CPU seconds over wall seconds
};

Cost SendingCost(const fs::path& dir, const char* audio, double seconds) {
  Cost c;
  Program p(dir, {{"ZELTRAN_AUDIO", audio}});
  if (!p.ToPrompt()) {
    std::fprintf(stderr, "  %s: the prompt did not come\n", audio);
    return c;
  }
  const std::vector<pid_t> servers = ServerPids();
  p.Send("\x1b[17~");  // F6: random groups
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // under way
  const long long prog0 = CpuNanoseconds(p.Pid()), srv0 = ServerCpu(servers);
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long long prog1 = CpuNanoseconds(p.Pid()), srv1 = ServerCpu(servers);
  const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  c.program = static_cast<double>(prog1 - prog0) / 1e9 / wall;
  c.server = static_cast<double>(srv1 - srv0) / 1e9 / wall;
  p.Send("q");
  return c;
}

#if defined(BENCH_HAVE_PULSE)

// A recording of the sink's monitor, every sample kept, with the time each
// block arrived.
// The recording's blocks unless ZELTRAN_BENCH_CAPTURE_FRAMES says: 5 ms.
constexpr int kDefaultFragment = 240;

class Recorder {
 public:
  struct Block {
    std::int64_t first;  // index of its first sample
    double arrived;      // steady clock, seconds
  };
  // The server's own clock of the recording: at `at` (steady clock), the
  // sample `position` (in samples, fractional) was being captured.
  struct Timing {
    double at;
    double position;
  };

  bool Start(const std::string& source, int fragmentFrames) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    // PipeWire's pulse service gives a recording no shorter blocks than its
    // pulse.min.frag and pulse.min.quantum (256 frames as shipped) unless the
    // client lowers them; asked for other blocks than the default, the
    // recorder lowers them to those, which are then the graph's cycle while
    // the program's stream is stopped.
    pa_proplist* props = pa_proplist_new();
    if (fragmentFrames != kDefaultFragment) {
      const std::string quantum = std::to_string(fragmentFrames) + "/48000";
      pa_proplist_sets(props, "pulse.min.quantum", quantum.c_str());
      pa_proplist_sets(props, "pulse.min.frag", quantum.c_str());
    }
    ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "zeltran-bench-recorder", props);
    pa_proplist_free(props);
    pa_context_set_state_callback(
        ctx_, [](pa_context*, void* self) { pa_threaded_mainloop_signal(static_cast<Recorder*>(self)->loop_, 0); },
        this);
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return false;
    }
    while (PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_)) && pa_context_get_state(ctx_) != PA_CONTEXT_READY)
      pa_threaded_mainloop_wait(loop_);
    if (pa_context_get_state(ctx_) != PA_CONTEXT_READY) {
      pa_threaded_mainloop_unlock(loop_);
      return false;
    }
    pa_operation* info = pa_context_get_server_info(
        ctx_,
        [](pa_context*, const pa_server_info* i, void* self) {
          auto* r = static_cast<Recorder*>(self);
          r->cycles_ = i && i->server_name && std::strstr(i->server_name, "PipeWire");
          pa_threaded_mainloop_signal(r->loop_, 0);
        },
        this);
    while (info && pa_operation_get_state(info) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    if (info) pa_operation_unref(info);
    const pa_sample_spec format{PA_SAMPLE_S16NE, 48000, 1};
    stream_ = pa_stream_new(ctx_, "bench monitor", &format, nullptr);
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* self) { pa_threaded_mainloop_signal(static_cast<Recorder*>(self)->loop_, 0); },
        this);
    pa_stream_set_read_callback(
        stream_, [](pa_stream* s, std::size_t, void* self) { static_cast<Recorder*>(self)->Read(s); }, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(fragmentFrames * 2);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE);
    bool ok = pa_stream_connect_record(stream_, source.c_str(), &attr, flags) == 0;
    while (ok && pa_stream_get_state(stream_) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(loop_);
    ok = ok && pa_stream_get_state(stream_) == PA_STREAM_READY;
    if (ok) {
      const pa_buffer_attr* got = pa_stream_get_buffer_attr(stream_);
      fragment_ = got ? static_cast<int>(got->fragsize / 2) : 0;
    }
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }
  ~Recorder() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (stream_) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }
  int Fragment() const { return fragment_; }

  // True on a server that takes samples in whole cycles (PipeWire): its
  // reports are then taken as they came (see Raw), not smoothed.
  bool Cycles() const { return cycles_; }

  // Copies of what has been recorded so far, and the clock of the
  // recording: the smoothed clock of libpulse, or the reports as they came.
  void Take(std::vector<std::int16_t>& samples, std::vector<Block>& blocks, std::vector<Timing>& timing) {
    pa_threaded_mainloop_lock(loop_);
    samples = samples_;
    blocks = blocks_;
    timing = cycles_ ? raw_ : timing_;
    pa_threaded_mainloop_unlock(loop_);
  }

 private:
  void Read(pa_stream* s) {
    const double now = Seconds(Clock::now());
    const void* data = nullptr;
    std::size_t bytes = 0;
    while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
      blocks_.push_back({static_cast<std::int64_t>(samples_.size()), now});
      const std::size_t n = bytes / 2;
      if (data) {
        const auto* p = static_cast<const std::int16_t*>(data);
        samples_.insert(samples_.end(), p, p + n);
      } else {
        samples_.insert(samples_.end(), n, 0);  // a hole
      }
      pa_stream_drop(s);
    }
    pa_usec_t usec = 0;
    if (pa_stream_get_time(s, &usec) == 0) timing_.push_back({now, static_cast<double>(usec) * 48000 / 1e6});
    // A fresh report for the next block: the server's position comes in
    // steps of its cycle (PipeWire), so one that is a second old, as the
    // automatic updates are, may put the clock up to a cycle late.
    pa_operation* op = pa_stream_update_timing_info(
        s, [](pa_stream* st, int ok, void* self) { if (ok) static_cast<Recorder*>(self)->Raw(st); }, this);
    if (op) pa_operation_unref(op);
  }

  // A report as the server made it, unsmoothed: at its time stamp the
  // source was capturing the sample after everything written to the
  // stream's queue and what the source itself still held.  PipeWire's
  // reports are exact to its cycle, and where it changes its cycle (a
  // stream with a shorter one joining it, as the program's does when it
  // starts again) the recording's samples step against the clock by
  // several milliseconds; libpulse's smoothed clock takes some 15 s to
  // follow such a step, so that the first closures after one would be
  // measured early or late.  PulseAudio's reports leave out part of what its
  // monitor holds, which the smoothed clock, steady there, accounts for.
  void Raw(pa_stream* s) {
    const pa_timing_info* t = pa_stream_get_timing_info(s);
    if (!t || t->write_index_corrupt || !t->synchronized_clocks) return;
    timeval wall{};
    ::gettimeofday(&wall, nullptr);
    const double steady = Seconds(Clock::now());
    const double age = static_cast<double>(pa_timeval_diff(&wall, &t->timestamp)) / 1e6 *
                       (pa_timeval_cmp(&wall, &t->timestamp) < 0 ? -1 : 1);
    const double position = static_cast<double>(t->write_index) / 2 + static_cast<double>(t->source_usec) * 48000 / 1e6;
    raw_.push_back({steady - age, position});
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  int fragment_ = 0;
  std::vector<std::int16_t> samples_;
  std::vector<Block> blocks_;
  std::vector<Timing> timing_;
  std::vector<Timing> raw_;
  bool cycles_ = false;
};

void Close(int fd, bool closed) {
  js_event e{};
  e.type = JS_EVENT_BUTTON;
  e.number = 0;
  e.value = closed ? 1 : 0;
  if (::write(fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) std::perror("write js_event");
}

struct Stats {
  std::size_t n = 0, missed = 0;
  double mean = 0, p10 = 0, p50 = 0, p90 = 0, min = 0, max = 0;
};

double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(at));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

Stats Summarise(std::vector<double> v, std::size_t missed) {
  Stats s;
  s.missed = missed;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  s.p10 = Quantile(v, 0.1);
  s.p50 = Quantile(v, 0.5);
  s.p90 = Quantile(v, 0.9);
  s.min = v.front();
  s.max = v.back();
  return s;
}

void PrintStats(const char* what, const Stats& s) {
  std::printf("  %-34s %3zu closures: mean %5.2f ms, p10 %5.2f, median %5.2f, p90 %5.2f (spread %4.2f ms), "
              "min %5.2f, max %5.2f%s\n",
              what, s.n, s.mean, s.p10, s.p50, s.p90, s.p90 - s.p10, s.min, s.max,
              s.missed ? "  (some closures not heard)" : "");
  if (s.missed) std::printf("  %-34s %zu closures not found in the recording\n", "", s.missed);
}

// What is measured of one case of closures: the latencies in ms, the
// closures not heard, the tones whose ramp lost its start, and how long
// after the server's capture time the end of each block of the recording
// arrived here.
struct Measured {
  std::vector<double> latencies;
  std::size_t missed = 0, cut = 0;
  std::vector<double> captureDelays;
  std::vector<double> steps;  // where the recording's clock stepped at a closure, by how much (ms)
};

// The closures at `pressed` (steady clock seconds) found in the recording.
Measured Latencies(const std::vector<std::int16_t>& samples, const std::vector<Recorder::Block>& blocks,
                   const std::vector<Recorder::Timing>& timing, bool cycles, const std::vector<double>& pressed) {
  Measured m;
  constexpr double kRate = 48000;
  constexpr int kThreshold = 200;  // of 32767: the tone's first sample on its ramp
  for (double t : pressed) {
    // The epoch of the sample clock for this closure, by the server's
    // timing: the smoothed clock around it; or, from reports as they came
    // (cycles), the earliest of those from just after it on (each puts the
    // epoch late by what the source held beyond its last cycle, never
    // early), before which the clock may have stepped.
    std::vector<double> epochs, before;
    for (const auto& x : timing) {
      const double e = x.at - x.position / kRate;
      if (!cycles && std::fabs(x.at - t) < 3.0) epochs.push_back(e);
      if (cycles && x.at > t + 0.02 && x.at < t + 2.0) epochs.push_back(e);
      if (cycles && x.at > t - 1.0 && x.at < t) before.push_back(e);
    }
    if (epochs.empty()) {
      ++m.missed;
      continue;
    }
    std::sort(epochs.begin(), epochs.end());
    const double epoch = cycles ? epochs.front() : Quantile(epochs, 0.5);
    if (!before.empty()) {
      const double step = epoch - *std::min_element(before.begin(), before.end());
      if (std::fabs(step) > 0.0005) m.steps.push_back(1000 * step);
    }
    for (std::size_t k = 0; k + 1 < blocks.size(); ++k)
      if (std::fabs(blocks[k].arrived - t) < 3.0)
        m.captureDelays.push_back(
            1000 * (blocks[k].arrived - static_cast<double>(blocks[k + 1].first) / kRate - epoch));
    // The first loud sample from a little before the closure on.
    auto from = static_cast<std::int64_t>(std::ceil((t - 0.002 - epoch) * kRate));
    from = std::max<std::int64_t>(from, 0);
    const auto to = std::min<std::int64_t>(static_cast<std::int64_t>(samples.size()), from + 48000 / 4);
    std::int64_t first = -1;
    for (std::int64_t i = from; i < to; ++i)
      if (std::abs(samples[static_cast<std::size_t>(i)]) > kThreshold) {
        first = i;
        break;
      }
    if (first < 0) {
      ++m.missed;
      continue;
    }
    // A ramp rises over 2 ms from the first loud sample to the full tone;
    // one that starts at a quarter of it or more within half a millisecond
    // lost its beginning (an edge written where the server had already
    // taken the samples): a click.
    auto peak = [&](std::int64_t a, std::int64_t b) {
      int most = 0;
      for (std::int64_t i = a; i < std::min<std::int64_t>(b, static_cast<std::int64_t>(samples.size())); ++i)
        most = std::max(most, std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)])));
      return most;
    };
    if (4 * peak(first, first + 24) > peak(first + 240, first + 480)) ++m.cut;
    m.latencies.push_back(1000 * (epoch + static_cast<double>(first) / kRate - t));
    if (std::getenv("ZELTRAN_BENCH_EACH")) std::printf("    closure at %.3f s: %.2f ms\n", t, m.latencies.back());
  }
  return m;
}

// What the server granted the program's stream, as pactl shows it while it
// plays: PulseAudio's sink latency (the stream's buffer aside), PipeWire's
// node.latency (the cycle) and the buffer attributes its pulse service gave.
void PrintGranted() {
  FILE* p = ::popen("pactl list sink-inputs 2>/dev/null", "r");
  if (!p) return;
  std::string granted;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::string l = line;
    const std::size_t at = l.find_first_not_of(" \t");
    if (at == std::string::npos) continue;
    l = l.substr(at);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    if (l.rfind("Sink Latency", 0) == 0 || l.rfind("node.latency", 0) == 0 || l.rfind("pulse.attr.", 0) == 0)
      granted += (granted.empty() ? "" : ", ") + l;
  }
  ::pclose(p);
  std::printf("the program's stream as the server shows it: %s\n", granted.empty() ? "(not shown)" : granted.c_str());
}

void KeyToSidetone(const fs::path& dir, int closures, int stoppedClosures, int fragmentFrames) {
  const char* monitor = std::getenv("ZELTRAN_PULSE_MONITOR");
  Recorder rec;
  if (!rec.Start(monitor ? monitor : "@DEFAULT_MONITOR@", fragmentFrames)) {
    std::printf("  the monitor could not be recorded\n");
    return;
  }
  const fs::path js = dir / "js0";
  ::unlink(js.c_str());
  if (::mkfifo(js.c_str(), 0600) != 0) return;
  // Held open for reading and writing, so the program's open does not wait
  // and the pipe never reads as ended.
  const int fd = ::open(js.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return;
  std::vector<double> afterQuiet, inCharacter, afterStop;
  {
    Program p(dir, {{"ZELTRAN_AUDIO", "auto"}, {"ZELTRAN_GAMEPORT", js.string()}});
    if (!p.ToPrompt()) {
      std::printf("  the prompt did not come\n");
      ::close(fd);
      return;
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> quiet(900, 1400), within(100, 300), hold(40, 120), stopped(7000, 8000);
    auto press = [&](std::vector<double>& into, int holdMs) {
      const double t = Seconds(Clock::now());
      Close(fd, true);
      into.push_back(t);
      std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
      Close(fd, false);
    };
    for (int i = 0; i < closures; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet(rng)));
      press(afterQuiet, hold(rng));
      if (i == 0) PrintGranted();
    }
    // Characters of four or five closures, the first after a quiet spell.
    for (int done = 0; done < closures;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(quiet(rng)));
      std::vector<double> first;
      press(first, hold(rng));
      for (int k = 0; k < 4 && done < closures; ++k, ++done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(within(rng)));
        press(inCharacter, hold(rng));
      }
    }
    // After quiet long enough for the stream to have been stopped: as many
    // as ZELTRAN_BENCH_STOPPED says, else at most 8 (about a minute).
    for (int i = 0; i < stoppedClosures; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(stopped(rng)));
      press(afterStop, hold(rng));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
  }
  ::close(fd);
  std::vector<std::int16_t> samples;
  std::vector<Recorder::Block> blocks;
  std::vector<Recorder::Timing> timing;
  rec.Take(samples, blocks, timing);
  const Measured q = Latencies(samples, blocks, timing, rec.Cycles(), afterQuiet);
  const Measured c = Latencies(samples, blocks, timing, rec.Cycles(), inCharacter);
  const Measured x = Latencies(samples, blocks, timing, rec.Cycles(), afterStop);
  std::vector<double> both = q.latencies, delays = q.captureDelays;
  both.insert(both.end(), c.latencies.begin(), c.latencies.end());
  for (const Measured* m : {&c, &x}) delays.insert(delays.end(), m->captureDelays.begin(), m->captureDelays.end());
  std::sort(delays.begin(), delays.end());
  std::printf("key to sidetone (switch closed to the first sample played at the sink), recording in %d-frame "
              "blocks; the end of a block reached this process %.2f ms (median; p90 %.2f ms) after the sink played "
              "it, by the same clock:\n",
              rec.Fragment(), Quantile(delays, 0.5), Quantile(delays, 0.9));
  PrintStats("after a quiet spell (0.9-1.4 s)", Summarise(q.latencies, q.missed));
  PrintStats("within a character (0.1-0.3 s)", Summarise(c.latencies, c.missed));
  PrintStats("both of these", Summarise(both, q.missed + c.missed));
  PrintStats("after the stream stopped (7-8 s)", Summarise(x.latencies, x.missed));
  std::printf("  tones whose ramp lost its start (a click): %zu after a quiet spell, %zu within a character, %zu after "
              "the stream stopped\n",
              q.cut, c.cut, x.cut);
  if (rec.Cycles()) {
    std::printf("  the recording's clock, by the server's reports as they came (exact to its cycle)%s\n",
                q.steps.empty() && c.steps.empty() && x.steps.empty() ? ", held steady at every closure" : ", stepped:");
    const std::pair<const char*, const Measured*> cases[] = {
        {"after a quiet spell", &q}, {"within a character", &c}, {"after the stream stopped", &x}};
    for (const auto& [what, m] : cases) {
      if (m->steps.empty()) continue;
      std::vector<double> v = m->steps;
      std::sort(v.begin(), v.end());
      std::printf("    at %zu closures %s, by %.2f ms (median; %.2f to %.2f)\n", v.size(), what, Quantile(v, 0.5),
                  v.front(), v.back());
    }
  } else {
    std::printf("  the recording's clock: libpulse's, smoothed over the server's reports\n");
  }
}

#endif

void SendingCosts(const fs::path& dir, double seconds) {
  std::printf("sending random groups at 60 cpm, %.0f s per run, CPU of the program (all threads):\n", seconds);
  Cost none, server;
  for (int round = 0; round < 2; ++round) {
    const Cost n = SendingCost(dir, "none", seconds);
    const Cost s = SendingCost(dir, "auto", seconds);
    std::printf("  round %d: none %.3f %% of a core, sound server %.3f %% (the server itself %.3f %%, "
                "idle beside none %.3f %%)\n",
                round + 1, 100 * n.program, 100 * s.program, 100 * s.server, 100 * n.server);
    none.program += n.program / 2;
    none.server += n.server / 2;
    server.program += s.program / 2;
    server.server += s.server / 2;
  }
  std::printf("  sending cost through the server: %.3f %% against %.3f %% silent: %.2f times the silent run "
              "(goal at most 2); the server's processes %.3f %%\n",
              100 * server.program, 100 * none.program, none.program > 0 ? server.program / none.program : 0.0,
              100 * server.server);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
  const int closures = argc > 2 ? std::atoi(argv[2]) : 40;
  if (!std::getenv("PULSE_SERVER")) {
    std::printf("sound_server: no PULSE_SERVER; run it through bench/sound_servers.sh\n");
    return 0;
  }
  char tmpl[] = "/tmp/zeltran-bench-server-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", dir / "ZELTRAN.ZLT");

  if (seconds > 0) SendingCosts(dir, seconds);
#if defined(BENCH_HAVE_PULSE)
  const char* frag = std::getenv("ZELTRAN_BENCH_CAPTURE_FRAMES");
  const char* stopped = std::getenv("ZELTRAN_BENCH_STOPPED");
  KeyToSidetone(dir, closures, stopped ? std::atoi(stopped) : std::min(closures, 8), frag ? std::max(16, std::atoi(frag)) : kDefaultFragment);
#else
  std::printf("built without libpulse: no recording of the sink\n");
#endif
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
