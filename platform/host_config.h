// SPDX-License-Identifier: GPL-3.0-or-later
// What the program takes from its environment: every variable it reads,
// read once at start-up into one record that main hands to the backends.
// The same table gives the usage text its list of the variables.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace plat {

// Each value exactly as the environment holds it; nullopt when the
// variable is not set, which some readers tell apart from an empty value
// (an empty ZELTRAN_VIDEO is a forced mode that names none; an empty
// ZELTRAN_COM2 is the default device).
struct HostConfig {
  std::optional<std::string> audio;               // ZELTRAN_AUDIO
  std::optional<std::string> audioKeep;           // ZELTRAN_AUDIO_KEEP
  std::optional<std::string> video;               // ZELTRAN_VIDEO
  std::optional<std::string> noColor;             // NO_COLOR
  std::optional<std::string> colorTerm;           // COLORTERM
  std::optional<std::string> term;                // TERM
  std::optional<std::string> xtermVersion;        // XTERM_VERSION
  std::optional<std::string> temp;                // TEMP
  std::optional<std::string> soundCard;           // ZELTRAN_SOUNDCARD
  std::array<std::optional<std::string>, 4> com;  // ZELTRAN_COM1 .. ZELTRAN_COM4
  std::optional<std::string> lpt1;                // ZELTRAN_LPT1
  std::optional<std::string> gamePort;            // ZELTRAN_GAMEPORT
  std::optional<std::string> keyer;               // ZELTRAN_KEYER
  std::optional<std::string> winkeyer;            // ZELTRAN_WINKEYER
  std::optional<std::string> keyerServer;         // ZELTRAN_KEYER_SERVER
  std::optional<std::string> progressAfterMs;     // ZELTRAN_PROGRESS_AFTER_MS

  bool operator==(const HostConfig&) const = default;
};

// One variable: its name, its entry in the usage text's
// list (empty for one the list leaves out: the terminal's own variables,
// which zeltran(1) describes, and the test hook), and its place in the record.
struct HostVariable {
  const char* name;
  const char* usage;
  std::optional<std::string>& (*field)(HostConfig&);
};

// Every variable the program reads, in the order of the usage text.
std::span<const HostVariable> HostVariables();

// The record from a lookup that gives a variable's value, or nullopt when
// it is not set; the lookup is asked once for each variable.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
HostConfig HostConfigFrom(const EnvironmentLookup& lookup);

// The record from this process's environment.
HostConfig ReadHostConfig();

// The usage text's paragraph on the environment, wrapped to 79 columns and
// ended by a newline.
std::string EnvironmentUsage();

}  // namespace plat
