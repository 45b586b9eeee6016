// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/audio_choice.h"

namespace audio {
namespace {

// The text after `prefix` when `text` starts with it.
bool After(std::string_view text, std::string_view prefix, std::string& rest) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  rest = std::string(text.substr(prefix.size()));
  return true;
}

}  // namespace

AudioChoice ParseAudioChoice(std::string_view text) {
  AudioChoice c;
  c.tried = text.empty() ? "auto" : std::string(text);
  if (c.tried == "auto") {
    c.output = AudioOutput::Auto;
  } else if (c.tried == "none") {
    c.output = AudioOutput::None;
  } else if (c.tried == "pulse") {
    c.output = AudioOutput::Pulse;
  } else if (After(text, "pulse:", c.target)) {
    c.output = AudioOutput::Pulse;
  } else if (After(text, "alsa:", c.target)) {
    c.output = AudioOutput::Alsa;
  } else if (After(text, "wav:", c.target)) {
    c.output = AudioOutput::Wav;
  } else {
    c.output = AudioOutput::None;
    c.understood = false;
  }
  return c;
}

}  // namespace audio
