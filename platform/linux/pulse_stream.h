// SPDX-License-Identifier: GPL-3.0-or-later
// A playback stream on a PulseAudio server (or PipeWire's pulse service),
// spoken to natively: 16-bit mono at 48 kHz, a short target latency, driven
// from one thread that waits for room, writes, corks and drains.  Everything
// but Wakeup must be called from that one thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class PulseStream {
 public:
  struct Buffer {
    int target = 0;     // frames the server keeps queued (the latency it aims at)
    int request = 0;    // frames it asks for at a time
    int startFill = 0;  // frames it waits for before it starts playing
    // Frames the server holds of its own beyond the stream, as it said when
    // the stream was made: PulseAudio's sink renders this far ahead of what
    // it plays, PipeWire's graph takes samples in cycles this long; 0 when
    // it did not say.
    int server = 0;
  };

  PulseStream();
  ~PulseStream();
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  // Connects to the server (never starting one) and opens a corked stream
  // on `sink` ("" for the server's default) that keeps `targetFrames`
  // queued and leaves the server `serverFrames` of its own: both servers
  // give a stream that asks to adjust its latency (tlength - 2 minreq) / 2
  // as the sink's latency or the processing cycle, and the stream asks for
  // the rest half at a time (few requests, so few wakeups).  Gives up after
  // `timeoutMs`.
  bool Open(const std::string& sink, int targetFrames, int serverFrames, int timeoutMs);
  void Close();
  bool IsOpen() const;
  const Buffer& Granted() const;

  // Waits until the server has room for at least `frames`, for at most
  // `timeoutMs` or until Wakeup.  Returns the room in frames (possibly less
  // than asked when woken or timed out), or -1 when the stream has failed.
  int WaitForRoom(int frames, int timeoutMs);
  bool Write(const std::int16_t* samples, int frames);
  // Writes `frames` starting `back` frames before the end of what has been
  // written, replacing what was queued there (the server has not read it
  // yet, or the samples are lost); the end moves on to the last one written.
  bool WriteBack(const std::int16_t* samples, int frames, std::int64_t back);
  // Where the server is, by its timing (interpolated since its last report):
  // the frame being played now and the end of what has been written, both
  // counted on the stream's own index.  False while that is not known (just
  // after a flush, before the first report).
  bool Position(std::int64_t* playing, std::int64_t* writeEnd);
  // On a server that takes samples from the stream in whole processing
  // cycles and never gives them back (PipeWire's pulse service), the first
  // frame it cannot have taken yet at this moment, by the timing replies to
  // AskCycleTiming since the stream last started, and the end of what has been
  // written, both on the stream's index.  False on other servers
  // (PulseAudio takes samples back when they are written over) and while no
  // reply has come.
  bool NextUntaken(std::int64_t* index, std::int64_t* writeEnd);
  // Asks the server for its timing now rather than at the next report.
  void UpdateTiming();
  // To be called as soon as the server has asked for samples: on a server
  // that takes them in cycles, asks for its timing now and then, whose
  // reply then tells where its cycles start (NextUntaken).
  void AskCycleTiming();
  // Pauses (true) or resumes playback; Flush discards what is queued.
  void Cork(bool corked);
  void Flush();
  // Waits until everything written has been played, for at most timeoutMs.
  void Drain(int timeoutMs);
  // Ends a WaitForRoom early; may be called from any thread.
  void Wakeup();
  // How often the server found the stream empty while it played.
  long Underruns() const;
  // Looks at what the server has sent without waiting: false when the
  // connection or the stream has failed (the server went away).
  bool Alive();
  // True on a server that takes samples in cycles and never back (PipeWire).
  bool TakesCycles() const;
  // False in a build without libpulse, whose streams never connect.
  static bool Built();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat
