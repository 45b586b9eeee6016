// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes from a logging program, any of them: on the WinKeyer
// pseudo-terminal (first byte even) or as keyer-server requests split at
// the newlines (odd).  The keyer's buffer never holds more than its size,
// its byte count matches its items, every status byte has its tag, and
// the keying at the prompt ends once an Escape comes (a key held down by
// the host included).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/catalogue.h"
#include "core/settings.h"
#include "morse/tone_output.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "training/host_keying.h"
#include "training/keyer_server_protocol.h"
#include "training/winkeyer_protocol.h"

namespace sim = plat::sim;

namespace {

void CheckWinkeyer(const std::string& bytes) {
  WinkeyerState k;
  std::string reply;
  for (char b : bytes) {
    WinkeyerTake(k, static_cast<std::uint8_t>(b), false, 20, reply);
    std::size_t sum = 0;
    for (const WinkeyerItem& item : k.buffer) sum += item.bytes;
    if (sum != k.bufferBytes || k.bufferBytes > kWinkeyerBufferBytes) std::abort();
    if ((WinkeyerStatus(k, true) & 0xE0) != 0xC0) std::abort();
    if (!k.buffer.empty() && (k.buffer.size() & 7) == 0) TakeWinkeyerItem(k);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  const bool server = data[0] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!server) CheckWinkeyer(bytes);

  sim::Reset();
  static const std::string catalogue = [] {
    std::string s;
    for (int i = 1; i <= 70; ++i) s += "<" + std::to_string(i) + ">\r\n";
    return s;
  }();
  if (ParseCatalogue(catalogue).error != 0) std::abort();
  Settings = SettingsState{};
  InitMorseEngine();
  Settings.device = 1;
  ResetScreenState();
  DrawMainScreen();
  ResetHostKeying();
  plat::HostLinkStatus links;
  links.winkeyerPath = "/dev/pts/0";
  links.serverAddress = "127.0.0.1:6789";
  sim::SetHostLinks(links);
  if (server) {
    std::size_t at = 0;
    while (at <= bytes.size()) {
      std::size_t end = std::min(bytes.find('\n', at), bytes.size());
      sim::ServerRequestAt(0, bytes.substr(at, end - at));
      at = end + 1;
    }
  } else {
    sim::WinkeyerBytesAt(0, std::string("\x00\x02", 2) + bytes);
  }
  // The user presses Escape after ten minutes, and again after that.
  for (int m = 10; m <= 20; ++m) sim::KeyAt(m * 60000, 0x1B, 1);
  try {
    ServeHostLinks();
  } catch (const sim::Stalled&) {
    std::abort();  // a wait that Escape did not end
  }
  return 0;
}
