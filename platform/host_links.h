// SPDX-License-Identifier: GPL-3.0-or-later
// The links through which a logging program uses Zeltran as its keyer: a
// pseudo-terminal that speaks the WinKeyer 2 host protocol
// (ZELTRAN_WINKEYER), and a UDP socket that answers the keyer daemon's
// protocol (ZELTRAN_KEYER_SERVER).  The backends gather what comes on them
// with the other input (a wait for input ends when bytes or a request
// come); the program takes it and answers through the calls here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// ZELTRAN_WINKEYER: "pty" opens a pseudo-terminal; "pty:PATH" also makes
// PATH a symbolic link to it (a name a logging program can be given once);
// unset, empty or "none": no link.  nullopt for any other value.
struct WinkeyerChoice {
  bool wanted = false;
  std::string link;  // "" for none
  bool operator==(const WinkeyerChoice&) const = default;
};
std::optional<WinkeyerChoice> ParseWinkeyerChoice(const std::optional<std::string>& value);

// ZELTRAN_KEYER_SERVER: "PORT" (on the loopback address) or
// "ADDRESS:PORT" with a numeric IPv4 address ("0.0.0.0:PORT" for every
// interface); unset, empty or "none": no server.  nullopt for any other
// value (a port outside 1..65535, a name instead of an address).
struct ServerChoice {
  bool wanted = false;
  std::uint32_t address = 0x7F000001;  // host order
  std::uint16_t port = 0;
  bool operator==(const ServerChoice&) const = default;
};
std::optional<ServerChoice> ParseServerChoice(const std::optional<std::string>& value);
// "127.0.0.1:6789"
std::string ServerAddressText(const ServerChoice& choice);

// How the links came up at start-up, for the lines the command pane shows.
struct HostLinkStatus {
  std::string winkeyerValue;  // ZELTRAN_WINKEYER as set ("" when not)
  bool winkeyerBad = false;   // a value ParseWinkeyerChoice refuses
  std::string winkeyerPath;   // the pseudo-terminal's path, "" when none
  std::string winkeyerError;  // why it could not be had, "" when it could or was not asked for
  std::string serverValue;    // ZELTRAN_KEYER_SERVER as set
  bool serverBad = false;
  std::string serverAddress;  // "127.0.0.1:6789" when listening
  std::string serverError;
};
HostLinkStatus HostLinks();

// Bytes the logging program has written on the pseudo-terminal since the
// last call, at most max of them (new ones gathered first, without waiting).
std::string TakeWinkeyerBytes(std::size_t max);
// Writes bytes to the logging program; they are dropped when it reads none
// (a full pseudo-terminal never holds the program up).
void WriteWinkeyer(std::string_view bytes);

// Something has come on either link that the program has not taken yet
// (new input gathered first, without waiting).
bool HostTrafficWaiting();

// The oldest request (one datagram) that came to the keyer server and was
// not taken yet, gathered first without waiting; nullopt when none.
std::optional<std::string> TakeServerRequest();
// Sends text to whoever sent the last request taken.
void ReplyToServerRequest(std::string_view text);

}  // namespace plat
