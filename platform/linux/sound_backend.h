// SPDX-License-Identifier: GPL-3.0-or-later
// Start and end of the Linux sound output (platform/sound.h and the waits
// of plat::Delay).  The output is chosen by ZELTRAN_AUDIO (HostConfig::audio):
//   auto (default)  the PulseAudio or PipeWire server, if one answers;
//                   otherwise ALSA PCM "default"
//   pulse[:SINK]    a stream on the sound server (its default sink, or SINK)
//   alsa:DEVICE     any ALSA PCM name
//   wav:PATH        the samples that would have been played, paced in real
//                   time, written to a 16-bit mono 48 kHz WAV file whose
//                   header is kept valid after every write
//   none            silent, still paced in real time
// A device that cannot be opened gives silent pacing and a one-line
// SoundStatus().
#pragma once
#include <cstdint>

#include "platform/host_config.h"

namespace plat {

// Opens the output and starts its playback thread.  Until it has run (and
// after SoundShutdown) tones are ignored and Delay sleeps on the clock.
void SoundInit(const HostConfig& host);

// Where a change of the keying lines that the program makes now falls on
// the audio timeline, as a CLOCK_MONOTONIC time in nanoseconds: the
// cursor, caught up as for a tone edge.  A program that has been idle (the
// cursor caught up) gets the time of now; one whose waits run ahead of the
// device gets the cursor's time, counted from the last change made from
// idle, so that the lines are keyed at exact intervals however the waits
// happen to end.  Now when the output is not running.
std::int64_t KeyingLinesDueNs();

// Ends any tone, writes out what is queued, stops the thread, drains and
// closes the device, finalises the WAV file.  Safe to call more than once;
// SoundInit registers it with atexit as well.
void SoundShutdown();

}  // namespace plat
