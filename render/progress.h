// SPDX-License-Identifier: GPL-3.0-or-later
// Progress of a long render on standard error: shown only on a terminal,
// only once the render has taken longer than a moment, and redrawn in
// place a few times a second.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class RenderProgress {
 public:
  // label: the word before the figures; totalSamples at sampleRate is the
  // whole length (0 when it is not known, as for a text from a pipe: only
  // the length done so far is shown); nowMs: a monotonic clock; afterMs: how long a render
  // runs before progress is shown.
  RenderProgress(std::FILE* to, bool enabled, std::string label, std::int64_t totalSamples, int sampleRate,
                 std::function<std::int64_t()> nowMs, std::int64_t afterMs);
  void Update(std::int64_t doneSamples);
  // Ends the line if anything was shown.
  void Finish();
  bool Shown() const { return shown_; }

 private:
  void Draw(std::int64_t done);
  std::FILE* to_;
  bool enabled_;
  std::string label_;
  std::int64_t total_;
  bool totalKnown_;
  std::int64_t done_ = 0;
  int rate_;
  std::function<std::int64_t()> now_;
  std::int64_t start_;
  std::int64_t after_;
  std::int64_t lastDraw_ = -1;
  bool shown_ = false;
};

// Minutes and seconds, "m:ss" (hours too, "h:mm:ss", from an hour on).
std::string ClockText(std::int64_t seconds);
