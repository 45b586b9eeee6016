// SPDX-License-Identifier: GPL-3.0-or-later
// The audio timeline: tone edges and waits placed on one count of samples,
// and the generator that turns them into samples.  Nothing here touches a
// device or a clock; a backend feeds it the device position and pulls
// samples out, so the same code runs in the real backend and offline.
//
// Every edge sits on an exact sample.  Each edge gets a raised-cosine ramp
// centred on it, so measured between the 50 % points of its envelope a tone
// lasts exactly as many samples as its edges are apart.  The ramp is
// narrowed when the tone or the silence beside it is shorter than the ramp.
// Because the ramp starts before its edge, the generator must stay a little
// behind the write cursor: a wait returns `aheadSamples` before its end, and
// an edge is never placed closer than `leadSamples` to what has already been
// generated (the cursor jumps forward when the program has been idle).
//
// A rewritable timeline (a stream whose queued samples can be replaced) may
// be generated ahead of the device: only what lies before `fixed` is final.
// An edge placed among samples already generated marks them from its ramp
// on, and TakeRewrite winds the generator back there to generate them again
// with the edge in place; an edge is then placed no closer than the lead to
// `fixed` rather than to what was generated.
#pragma once
#include <cstdint>
#include <climits>
#include <vector>

#include "platform/audio/carriers.h"

namespace audio {

constexpr int kSampleRate = 48000;
constexpr int kSamplesPerMs = kSampleRate / 1000;

// The two outputs: the speaker (a square wave) and the DAC devices (the
// 13-step sine staircase).  They sound independently and are mixed.
enum Voice { kSpeakerVoice = 0, kDacVoice = 1, kVoiceCount = 2 };

struct TimelineParams {
  int rampSamples = 4 * kSamplesPerMs;    // full width of an edge's ramp
  int leadSamples = 4 * kSamplesPerMs;    // nearest a new edge lands to the device
  int aheadSamples = 15 * kSamplesPerMs;  // a wait ends this far before its end
  double amplitude = 0.5;                 // peak of one voice, full scale = 1
  Wave waves[kVoiceCount] = {Wave::Square, Wave::Staircase};
  int sampleRate = kSampleRate;           // samples per second of the carriers (files choose theirs)
};

// One change of a voice: from sample `at` on the voice sounds `hz` (0: off).
struct ToneEdge {
  std::int64_t at = 0;
  int hz = 0;
  double width = -1;  // ramp width in samples, fixed once generation nears it
};

struct VoiceTrack {
  std::vector<ToneEdge> edges;  // in order; the oldest are dropped when done
  int hz = 0;                   // state after the last edge
};

constexpr std::int64_t kNothingToRewrite = INT64_MAX;

// What is done to the mix once it is generated (band conditions around the
// signal): called with the position of the first sample; it may be called
// again for samples it has seen, when they are generated again.
struct MixHook {
  void (*apply)(void* context, std::int64_t at, float* samples, int count) = nullptr;
  void* context = nullptr;
};

struct Timeline {
  TimelineParams params;
  std::int64_t cursor = 0;    // where the program's next edge or wait starts
  std::int64_t rendered = 0;  // the next sample the generator will produce
  VoiceTrack voices[kVoiceCount];
  // Generation ahead of the device: samples from `fixed` on may be generated
  // again (only with `rewritable`; otherwise fixed follows rendered), and
  // from `changed` on they must be (kNothingToRewrite: nothing changed).
  bool rewritable = false;
  std::int64_t fixed = 0;
  std::int64_t changed = kNothingToRewrite;
  // The hook over the mix (none: the mix as it is), and the sample up to
  // which it sounds of its own, so that the output is not quiet before it.
  MixHook after;
  std::int64_t soundingUntil = 0;
};

void ResetTimeline(Timeline& tl, const TimelineParams& params);

// When the program has fallen behind the device (devicePos: the first sample
// the device has not yet been given, never less than tl.rendered), so that
// an edge at the cursor could no longer get its whole ramp, the cursor jumps
// to the device plus the lead.  A cursor still clear of the device stays.
void CatchUp(Timeline& tl, std::int64_t devicePos);

// Puts an edge of `voice` at the cursor: from there on it sounds hz (0: off).
// A tone at the pitch it already has is no edge.
void SetTone(Timeline& tl, int voice, int hz, std::int64_t devicePos);

// Advances the cursor by `samples` and returns the generator position at
// which the wait is over.  A cursor a whole margin behind the device (an
// idle program) first jumps to the device plus `aheadSamples`, so that a
// wait from idle lasts its whole length; one a little behind is caught up.
// A wait that follows an edge at the cursor counts from that edge, however
// late it is placed, as long as its end is still clear of the device: the
// element the edge starts keeps its length.
std::int64_t AdvanceCursor(Timeline& tl, std::int64_t samples, std::int64_t devicePos);

// Generates the next `count` samples (from tl.rendered on) as float in
// -1..1, mixing both voices; advances tl.rendered.
void RenderSamples(Timeline& tl, float* out, int count);

// The same, as 16-bit PCM.
void RenderPcm16(Timeline& tl, std::int16_t* out, int count);

// True when nothing sounds from tl.rendered on and nothing is pending: no
// voice on, every ramp finished, the cursor not ahead of the generator, the
// hook over the mix not sounding.
// quietSince is then the first sample from which all was silent.
bool IsQuiet(const Timeline& tl, std::int64_t* quietSince);

// Shuts every voice at the cursor (used at the end of a run).
void SilenceAll(Timeline& tl, std::int64_t devicePos);

// A rewritable timeline: samples before `pos` are final from now on (the
// device is about to take them); never beyond what has been generated.
void SetFixed(Timeline& tl, std::int64_t pos);

// When an edge placed since the last call changed samples already
// generated: winds the generator back to the first of them (never before
// `fixed`) and returns it, so that everything from there on is generated
// again; otherwise returns -1 and changes nothing.
std::int64_t TakeRewrite(Timeline& tl);

}  // namespace audio
