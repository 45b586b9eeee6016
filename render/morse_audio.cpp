// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/morse_audio.h"

#include <algorithm>

#include "core/morse_table.h"

// Starts at k.endMs and leaves it where the next byte would begin, so a text keyed in pieces gives
// the same tones as one keyed whole. With a dot of 100 ms, a character coded .- at 0 gives tones
// 0-100 and 200-500, and the gaps are added from 600.
void KeyMore(Keying& k, std::string_view bytes, std::vector<KeyedTone>& tones) {
  const MorseTiming& timing = k.timing;
  const std::int64_t d = timing.dotMs;
  std::int64_t t = k.endMs;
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
      t += timing.characterGapMs;
    } else if (ch == ' ') {
      t += timing.wordGapMs;
    }
    // Added after every byte, a space or a byte without a code included.
    t += timing.spacingMs;
  }
  k.endMs = t;
}

std::vector<KeyedTone> KeyBytes(std::string_view bytes, int dotMs, int spacing, std::int64_t* totalMs) {
  return KeyBytes(bytes, ProgramTiming(dotMs, spacing), totalMs);
}

std::vector<KeyedTone> KeyBytes(std::string_view bytes, const MorseTiming& timing, std::int64_t* totalMs) {
  Keying k;
  k.timing = timing;
  std::vector<KeyedTone> tones;
  KeyMore(k, bytes, tones);
  if (totalMs) *totalMs = k.endMs;
  return tones;
}

// At 44100 Hz with no lead-in, 15 ms is 661.5 samples and becomes (661500 + 500) / 1000 = 662.
std::int64_t SampleAt(const RenderParams& p, std::int64_t ms) {
  // Rounded from the start, so no error adds up where a millisecond is not
  // a whole number of samples.
  return ((p.leadInMs + ms) * p.sampleRate + 500) / 1000;
}

std::int64_t RenderedLength(const RenderParams& p, std::int64_t totalMs) { return SampleAt(p, totalMs); }

namespace {

constexpr int kBlock = 8192;

// Generates up to `target` (the generator stays the timeline's margin
// behind the cursor, as the playback thread does).
void PumpTo(MorseRendering& r, std::int64_t target, const SampleSink& sink) {
  // A sink that returns false clears r.ok, which ends this loop and keeps later calls from giving
  // it more samples.
  while (r.ok && r.tl.rendered < target) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBlock, target - r.tl.rendered));
    audio::RenderSamples(r.tl, r.block.data(), n);
    if (r.band) audio::ApplyBand(r.bandState, r.block.data(), n);
    r.ok = sink(r.block.data(), n);
  }
}

// Moves the cursor to sample `at` and generates what is settled by then.
void AdvanceTo(MorseRendering& r, std::int64_t at, const SampleSink& sink) {
  // A position at or behind the cursor changes nothing, so the cursor never moves back.
  if (at > r.tl.cursor) PumpTo(r, audio::AdvanceCursor(r.tl, at - r.tl.cursor, r.tl.rendered), sink);
}

}  // namespace

void BeginRendering(MorseRendering& r, const RenderParams& p) {
  r.p = p;
  audio::TimelineParams tp;
  tp.sampleRate = p.sampleRate;
  // At 48000 Hz the ramp is 4 ms or 192 samples, and the margin set below is 15 ms or 720.
  tp.rampSamples = 4 * p.sampleRate / 1000;
  tp.leadSamples = tp.rampSamples;
  tp.aheadSamples = 15 * p.sampleRate / 1000;
  tp.waves[audio::kSpeakerVoice] = p.wave;
  audio::ResetTimeline(r.tl, tp);
  r.block.assign(kBlock, 0.0f);
  r.ok = true;
  r.band = audio::BandActive(p.band);
  if (r.band) audio::StartBand(r.bandState, p.band, {p.sampleRate, p.toneHz, tp.amplitude, p.wave}, p.bandSeed);
  // The cursor starts at the first sample, clear of the generator, so no
  // catching up moves an edge.
  r.tl.cursor = SampleAt(p, 0);
}

// May be called again and again with the next tones, in order of time; each edge is set once the
// cursor stands on its sample.
bool RenderTones(MorseRendering& r, const KeyedTone* tones, std::size_t count, const SampleSink& sink) {
  for (std::size_t i = 0; i < count && r.ok; ++i) {
    AdvanceTo(r, SampleAt(r.p, tones[i].onMs), sink);
    audio::SetTone(r.tl, audio::kSpeakerVoice, r.p.toneHz, r.tl.rendered);
    AdvanceTo(r, SampleAt(r.p, tones[i].offMs), sink);
    audio::SetTone(r.tl, audio::kSpeakerVoice, 0, r.tl.rendered);
  }
  return r.ok;
}

// Moving the cursor leaves the last samples ungenerated, the margin behind it, so the rest is
// pumped up to exactly the rendered length.
bool EndRendering(MorseRendering& r, std::int64_t totalMs, const SampleSink& sink) {
  AdvanceTo(r, SampleAt(r.p, totalMs), sink);
  PumpTo(r, RenderedLength(r.p, totalMs), sink);
  return r.ok;
}

bool RenderMorse(const RenderParams& p, const std::vector<KeyedTone>& tones, std::int64_t totalMs,
                 const SampleSink& sink) {
  MorseRendering r;
  BeginRendering(r, p);
  // The result can be passed over here: a failure stays in r.ok, which EndRendering returns.
  RenderTones(r, tones.data(), tones.size(), sink);
  return EndRendering(r, totalMs, sink);
}
