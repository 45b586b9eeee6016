// SPDX-License-Identifier: GPL-3.0-or-later
// Sound output: the tones behind the speaker and the two DAC devices, all on
// one audio timeline shared with Delay (host.h), so every edge lands on an
// exact sample.
#pragma once
#include <cstdint>
#include <string>

#include "platform/audio/band_conditions.h"

namespace plat {

// The PC speaker: a square wave at hz until SpeakerOff.
void SpeakerOn(int hz);
void SpeakerOff();

// The speaker's carrier from the next tone on: a clean sine instead of the
// square wave (the default), for ears that find the square harsh.
void SetSpeakerSine(bool sine);

// The DAC devices: the 13-step sine staircase at hz until SineOff.
void SineOn(int hz);
void SineOff();

// Band conditions around everything the sound card plays, from now until
// BandOff: the output then sounds all the time, noise and other stations
// between the elements too, faded in and out.  hz: the tone they surround;
// carrier: the signal's (for the power its ratio is measured against).
void BandOn(const audio::BandConditions& c, int hz, audio::Wave carrier, std::uint64_t seed);
void BandOff();

// What became of the sound output.  The platform says what happened; the
// words for the user are the layer above's (core/sound_report_texts.h).
enum class SoundEvent : std::uint8_t {
  kNone,               // sound works; nothing to tell
  // At start-up, the output chosen cannot be had: Morse is timed but silent.
  kNotUnderstood,      // ZELTRAN_AUDIO's value means no output
  kFileNotWritable,    // wav: the file `target` cannot be written
  kServerNotBuilt,     // the sound server's output is not in this build
  kAlsaNotBuilt,       // the ALSA output is not in this build
  kNoServer,           // no sound server answered (`target`: the sink asked for, "" for its default)
  kAlsaCannotOpen,     // the ALSA device `target` cannot be opened
  kNoOutputsBuilt,     // auto, in a build without any output
  kAutoNoServerNoAlsaBuilt,   // auto: no server, and ALSA not built
  kAutoNoAlsaNoServerBuilt,   // auto: ALSA's default cannot be opened, the server's output not built
  kAutoNoServerNoAlsa,        // auto: neither answers
  // In the middle of the run: the output went, silent until it is back;
  // then it came back (`unseen`: before its loss was told).
  kServerGone,
  kAlsaFailed,         // the ALSA device `target`
  kServerBack,
  kAlsaBack,
  // The WAV file `target` stopped taking samples (`cause`): the recording
  // ends there and the file keeps what was written.
  kRecordingStopped,
  // At start-up, ZELTRAN_AUDIO_KEEP's value (`target`) is not understood:
  // the stream stops after its usual quiet spell.
  kKeepNotUnderstood,
};

struct SoundReport {
  SoundEvent event = SoundEvent::kNone;
  std::string tried;   // ZELTRAN_AUDIO as tried ("auto" when unset or empty)
  std::string target;  // the server's sink, the ALSA device or the file, as the event says
  std::string cause;   // the system's reason, where it gives one
  bool unseen = false;

  bool operator==(const SoundReport&) const = default;
};

// When the sound output chosen cannot be had (kNone when sound works); told
// once at start-up.
SoundReport SoundStatus();

// A change of the output since the last call: it failed in the middle of
// the run (the sound server went away, the disk of a recording is full) or
// came back; kNone when nothing changed.  Told at the next prompt.
SoundReport TakeSoundNotice();

}  // namespace plat
