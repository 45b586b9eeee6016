// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/audio_choice.h"

namespace audio {
namespace {

// The text after `prefix` when `text` starts with it.
bool After(std::string_view text, std::string_view prefix, std::string& rest) {
  // A mismatch leaves rest untouched, so failed tests keep the target empty. With "pulse:" the
  // match succeeds and the rest is empty, the same result as plain "pulse".
  if (text.substr(0, prefix.size()) != prefix) return false;
  rest = std::string(text.substr(prefix.size()));
  return true;
}

}  // namespace

std::optional<std::int64_t> ParseKeepSeconds(std::string_view text, int rate) {
  std::int64_t whole = 0, thousandths = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    if (whole > 3600) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != '.' || i + 1 == text.size() || text.size() - i - 1 > 3) return std::nullopt;
    int scale = 100;
    for (++i; i < text.size(); ++i, scale /= 10) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      thousandths += (text[i] - '0') * scale;
    }
  }
  const std::int64_t ms = whole * 1000 + thousandths;
  if (ms < 100 || ms > 3600 * 1000) return std::nullopt;
  return ms * rate / 1000;
}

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
