// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/progress.h"

#include <utility>

namespace {
constexpr std::int64_t kRedrawMs = 200;
}

// 3599 s gives "59:59" and 3661 s gives "1:01:01".
std::string ClockText(std::int64_t s) {
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
  return buf;
}

// Members are set in the order the class declares them: now_ comes before start_, which calls it.
RenderProgress::RenderProgress(std::FILE* to, bool enabled, std::string label, std::int64_t totalSamples,
                               int sampleRate, std::function<std::int64_t()> nowMs, std::int64_t afterMs)
    : to_(to),
      enabled_(enabled),
      label_(std::move(label)),
      total_(totalSamples > 0 ? totalSamples : 1),
      totalKnown_(totalSamples > 0),
      rate_(sampleRate),
      now_(std::move(nowMs)),
      start_(now_()),
      after_(afterMs) {}

void RenderProgress::Draw(std::int64_t done) {
  if (!totalKnown_) {
    std::fprintf(to_, "\r%s (%s)", label_.c_str(), ClockText(done / rate_).c_str());
    std::fflush(to_);
    shown_ = true;
    return;
  }
  // Rounded down, so 100 % shows only when the last sample is done: 999 of 1000 is 99 %.
  const int percent = static_cast<int>(done * 100 / total_);
  std::fprintf(to_, "\r%s %3d %% (%s of %s)", label_.c_str(), percent, ClockText(done / rate_).c_str(),
               ClockText(total_ / rate_).c_str());
  std::fflush(to_);
  shown_ = true;
}

void RenderProgress::Update(std::int64_t done) {
  if (!enabled_) return;
  // Kept before the time tests, so that Finish has the newest count even when this call draws
  // nothing.
  done_ = done;
  const std::int64_t now = now_();
  if (now - start_ < after_) return;
  // lastDraw_ is -1 until the first drawing, which therefore waits only for after_.
  if (lastDraw_ >= 0 && now - lastDraw_ < kRedrawMs) return;
  lastDraw_ = now;
  Draw(done);
}

void RenderProgress::Finish() {
  if (!shown_) return;
  // The last Update may have fallen between two redraws, so the figures are drawn once more before
  // the line is ended.
  Draw(totalKnown_ ? total_ : done_);
  std::fputc('\n', to_);
  std::fflush(to_);
}
