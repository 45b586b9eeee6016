// SPDX-License-Identifier: GPL-3.0-or-later
#include "training/keyer_server_protocol.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

// Turns keyer-server datagrams into queued texts and settings in a ServerState, keying nothing
// itself. ServerTake treats a datagram that starts with Escape as a command and anything else as
// text to queue. Number reads a command's value, and one that is malformed or out of range leaves
// the setting as it was.
std::optional<int> Number(std::string_view text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void ResetServer(ServerState& s) { s = ServerState{}; }

void ServerTake(ServerState& s, std::string_view d) {
  if (d.empty()) return;
  if (d[0] != '\x1b') {
    ServerMessage m;
    m.text = std::string(d);
    // A text's line end is no part of it.
    while (!m.text.empty() && (m.text.back() == '\n' || m.text.back() == '\r')) m.text.pop_back();
    // The "^" wins over a waiting Escape h token, which is then dropped below: "TEST^" is keyed as
    // "TEST" and answered with "TEST" and a line end.
    if (!m.text.empty() && m.text.back() == '^') {
      m.text.pop_back();
      m.reply = m.text + "\r\n";
    } else if (!s.replyForNext.empty()) {
      m.reply = s.replyForNext;
    }
    // A token serves one text only, even one left empty.
    s.replyForNext.clear();
    s.queue.push_back(std::move(m));
    return;
  }
  if (d.size() < 2) return;
  const std::string_view value = d.substr(2);
  const std::optional<int> n = Number(value);
  ServerParams& p = s.params;
  switch (d[1]) {
    case '0':  // reset
      p = ServerParams{};
      break;
    case '2':
      if (n && *n >= 4 && *n <= 60) p.wpm = *n;
      break;
    case '3':
      if (n && *n >= 0 && *n <= 4000) p.toneHz = *n;
      break;
    case '4':  // abort: the text being keyed and the rest
      s.queue.clear();
      s.replyForNext.clear();
      // Emptying the queue does not reach the text already taken from it; this flag stops that
      // one.
      s.aborted = true;
      break;
    case '7':
      if (n && *n >= -50 && *n <= 50) p.weight = *n;
      break;
    case 'a':
      if (n && (*n == 0 || *n == 1)) s.pttRequest = *n;
      break;
    case 'c':
      if (n && *n >= 0 && *n <= 10) s.tuneSeconds = *n;
      break;
    case 'd':
      if (n && *n >= 0 && *n <= 50) p.txDelayMs = *n;
      break;
    case 'h':
      s.replyForNext = "h" + std::string(value) + "\r\n";
      break;
    default:
      break;  // exit, word mode, device, port, band, sound system, volume: not for this keyer
  }
}

// Integer division rounds toward zero: 50 gives 80, -50 gives 20, and 1 still gives 50.
int ServerWeightPercent(int weight) { return 50 + std::clamp(weight, -50, 50) * 3 / 5; }
