#include "render/morse_audio.h"

#include <algorithm>

#include "core/morse_table.h"

std::vector<KeyedTone> KeyBytes(std::string_view bytes, int dotMs, int spacing, std::int64_t* totalMs) {
  std::vector<KeyedTone> tones;
  const std::int64_t d = dotMs;
  std::int64_t t = 0;
  for (char raw : bytes) {
    auto ch = static_cast<std::uint8_t>(raw);
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<std::uint8_t>(ch + 0x20);
    if (const char* elements = MorseTable(ch)) {
      for (const char* e = elements; *e; ++e) {
        if (*e != '.' && *e != '-') continue;
        const std::int64_t len = *e == '-' ? 3 * d : d;
        tones.push_back({t, t + len});
        t += len + d;
      }
      t += 3 * d;
    } else if (ch == ' ') {
      t += 5 * d;
    }
    t += spacing * d;
  }
  if (totalMs) *totalMs = t;
  return tones;
}

std::int64_t SampleAt(const RenderParams& p, std::int64_t ms) {
  // Rounded from the start, so no error adds up where a millisecond is not
  // a whole number of samples.
  return ((p.leadInMs + ms) * p.sampleRate + 500) / 1000;
}

std::int64_t RenderedLength(const RenderParams& p, std::int64_t totalMs) { return SampleAt(p, totalMs); }

bool RenderMorse(const RenderParams& p, const std::vector<KeyedTone>& tones, std::int64_t totalMs,
                 const SampleSink& sink) {
  audio::TimelineParams tp;
  tp.sampleRate = p.sampleRate;
  tp.rampSamples = 4 * p.sampleRate / 1000;
  tp.leadSamples = tp.rampSamples;
  tp.aheadSamples = 15 * p.sampleRate / 1000;
  tp.waves[audio::kSpeakerVoice] = p.wave;
  audio::Timeline tl;
  audio::ResetTimeline(tl, tp);

  constexpr int kBlock = 8192;
  std::vector<float> block(kBlock);
  bool ok = true;
  const bool band = audio::BandActive(p.band);
  audio::BandState bandState;
  if (band) audio::StartBand(bandState, p.band, {p.sampleRate, p.toneHz, tp.amplitude, p.wave}, p.bandSeed);
  // Generates up to `target` (the generator stays the timeline's margin
  // behind the cursor, as the playback thread does).
  auto pumpTo = [&](std::int64_t target) {
    while (ok && tl.rendered < target) {
      const int n = static_cast<int>(std::min<std::int64_t>(kBlock, target - tl.rendered));
      audio::RenderSamples(tl, block.data(), n);
      if (band) audio::ApplyBand(bandState, block.data(), n);
      ok = sink(block.data(), n);
    }
  };
  // Moves the cursor to sample `at` and generates what is settled by then.
  auto advanceTo = [&](std::int64_t at) {
    if (at > tl.cursor) pumpTo(audio::AdvanceCursor(tl, at - tl.cursor, tl.rendered));
  };
  // The cursor starts at the first sample, clear of the generator, so no
  // catching up moves an edge.
  tl.cursor = SampleAt(p, 0);
  for (const KeyedTone& k : tones) {
    advanceTo(SampleAt(p, k.onMs));
    audio::SetTone(tl, audio::kSpeakerVoice, p.toneHz, tl.rendered);
    advanceTo(SampleAt(p, k.offMs));
    audio::SetTone(tl, audio::kSpeakerVoice, 0, tl.rendered);
  }
  advanceTo(SampleAt(p, totalMs));
  pumpTo(RenderedLength(p, totalMs));
  return ok;
}
