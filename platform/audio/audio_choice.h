// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output named by ZELTRAN_AUDIO, read from its text:
//   "" or auto     the PulseAudio or PipeWire server, if one answers;
//                  otherwise ALSA PCM "default"
//   pulse[:SINK]   a stream on the sound server (its default sink, or SINK)
//   alsa:DEVICE    any ALSA PCM name
//   wav:PATH       the samples that would have been played, paced in real
//                  time, written to a WAV file
//   none           silent, still paced in real time
// Nothing else is understood.  Only the text is read: whether the device or
// the file can be had is the sound backend's to find out.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace audio {

enum class AudioOutput { Auto, Pulse, Alsa, Wav, None };

struct AudioChoice {
  AudioOutput output = AudioOutput::Auto;
  // The server's sink ("" for its default), the ALSA PCM or the WAV file's
  // path, as written after the colon (which may be empty); "" otherwise.
  std::string target;
  // The value as it was tried, "auto" when it was empty: the user's notices
  // name it.
  std::string tried;
  // False for a value not understood: the output is then None, so that the
  // program runs silent, still paced.
  bool understood = true;
};

AudioChoice ParseAudioChoice(std::string_view text);

// ZELTRAN_AUDIO_KEEP: how long a stream on the sound server plays on
// through quiet before it is stopped, as seconds from 0.1 to 3600 with at
// most three decimals ("30", "0.5"), in samples at `rate`; nullopt for
// anything else.
std::optional<std::int64_t> ParseKeepSeconds(std::string_view text, int rate);

}  // namespace audio
