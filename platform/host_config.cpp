// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/host_config.h"

#include <cstdlib>
#include <vector>

namespace plat {
namespace {

using Config = HostConfig;

constexpr HostVariable kVariables[] = {
    // ZELTRAN_AUDIO: the sound output: auto, pulse[:SINK], alsa:DEVICE, wav:PATH or none
    {"ZELTRAN_AUDIO", "ZELTRAN_AUDIO=auto|pulse[:SINK]|alsa:DEVICE|wav:PATH|none",
     [](Config& c) -> auto& { return c.audio; }},
    // ZELTRAN_AUDIO_KEEP: seconds a stream on the sound server plays on through quiet before it stops
    {"ZELTRAN_AUDIO_KEEP", "ZELTRAN_AUDIO_KEEP=SECONDS", [](Config& c) -> auto& { return c.audioKeep; }},
    // ZELTRAN_VIDEO: a forced text mode: 2 grey, 3 colour, 7 monochrome
    {"ZELTRAN_VIDEO", "ZELTRAN_VIDEO=2|3|7", [](Config& c) -> auto& { return c.video; }},
    // NO_COLOR: set and not empty: monochrome unless ZELTRAN_VIDEO says otherwise
    {"NO_COLOR", "NO_COLOR", [](Config& c) -> auto& { return c.noColor; }},
    // COLORTERM: truecolor or 24bit: the terminal takes exact colours
    {"COLORTERM", "", [](Config& c) -> auto& { return c.colorTerm; }},
    // TERM: the terminal type: xterm with XTERM_VERSION has the 256-colour palette
    {"TERM", "", [](Config& c) -> auto& { return c.term; }},
    // XTERM_VERSION: set by xterm itself
    {"XTERM_VERSION", "", [](Config& c) -> auto& { return c.xtermVersion; }},
    // TEMP: the folder of the run log, used as stored
    {"TEMP", "TEMP", [](Config& c) -> auto& { return c.temp; }},
    // ZELTRAN_SOUNDCARD: where the sound-card probe finds a card: 220, 240, 260 or none
    {"ZELTRAN_SOUNDCARD", "ZELTRAN_SOUNDCARD", [](Config& c) -> auto& { return c.soundCard; }},
    // ZELTRAN_COM1: the device behind COM1 (default /dev/ttyS0; none for no port)
    {"ZELTRAN_COM1", "ZELTRAN_COM1..4", [](Config& c) -> auto& { return c.com[0]; }},
    // ZELTRAN_COM2: the device behind COM2 (default /dev/ttyS1; none for no port)
    {"ZELTRAN_COM2", "", [](Config& c) -> auto& { return c.com[1]; }},
    // ZELTRAN_COM3: the device behind COM3 (default /dev/ttyS2; none for no port)
    {"ZELTRAN_COM3", "", [](Config& c) -> auto& { return c.com[2]; }},
    // ZELTRAN_COM4: the device behind COM4 (default /dev/ttyS3; none for no port)
    {"ZELTRAN_COM4", "", [](Config& c) -> auto& { return c.com[3]; }},
    // ZELTRAN_LPT1: the printer device or file (default /dev/lp0; none for no printer)
    {"ZELTRAN_LPT1", "ZELTRAN_LPT1", [](Config& c) -> auto& { return c.lpt1; }},
    // ZELTRAN_GAMEPORT: the hand key or paddle: a joystick device, serial:DEVICE or none
    {"ZELTRAN_GAMEPORT", "ZELTRAN_GAMEPORT", [](Config& c) -> auto& { return c.gamePort; }},
    // ZELTRAN_KEYER: the keyer daemon as host:port (default 127.0.0.1:6789) or none
    {"ZELTRAN_KEYER", "ZELTRAN_KEYER", [](Config& c) -> auto& { return c.keyer; }},
    // ZELTRAN_WINKEYER: pty or pty:PATH: a pseudo-terminal that speaks the WinKeyer 2 host protocol
    {"ZELTRAN_WINKEYER", "ZELTRAN_WINKEYER=pty[:PATH]", [](Config& c) -> auto& { return c.winkeyer; }},
    // ZELTRAN_KEYER_SERVER: PORT or ADDRESS:PORT: answer the keyer daemon's protocol there
    {"ZELTRAN_KEYER_SERVER", "ZELTRAN_KEYER_SERVER=[ADDRESS:]PORT",
     [](Config& c) -> auto& { return c.keyerServer; }},
    // ZELTRAN_PROGRESS_AFTER_MS: render mode: milliseconds before the progress line shows (for tests)
    {"ZELTRAN_PROGRESS_AFTER_MS", "", [](Config& c) -> auto& { return c.progressAfterMs; }},
};

constexpr std::size_t kUsageColumns = 79;

}  // namespace

std::span<const HostVariable> HostVariables() { return kVariables; }

HostConfig HostConfigFrom(const EnvironmentLookup& lookup) {
  HostConfig config;
  for (const HostVariable& v : kVariables) v.field(config) = lookup(v.name);
  return config;
}

HostConfig ReadHostConfig() {
  return HostConfigFrom([](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  });
}

std::string EnvironmentUsage() {
  std::vector<std::string> words{"Environment:"};
  for (const HostVariable& v : kVariables)
    if (*v.usage) words.push_back(std::string(v.usage) + ",");
  words.back().back() = '.';
  words.push_back(" See zeltran(1).");  // two spaces after the full stop
  std::string text, line;
  for (const std::string& w : words) {
    if (line.empty()) {
      line = w;
    } else if (line.size() + 1 + w.size() <= kUsageColumns) {
      line += " " + w;
    } else {
      text += line + "\n";
      line = w[0] == ' ' ? w.substr(1) : w;
    }
  }
  return text + line + "\n";
}

}  // namespace plat
