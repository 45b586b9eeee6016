// SPDX-License-Identifier: GPL-3.0-or-later
// The keyer daemon's UDP protocol as the daemon answers it: each datagram
// is a text to key, or an Escape, a letter and a value that sets something.
// A reply request (Escape h and a token) asks for "h" and the token back
// once the next text has been keyed; a text ending in "^" asks for itself
// back.  Nothing here keys or waits (training/host_keying.h keys the queue).
#pragma once
#include <deque>
#include <string>
#include <string_view>

struct ServerParams {
  int wpm = 24;        // 4..60
  int weight = 0;      // -50..50
  int toneHz = 0;      // 0: the program's own tone
  int txDelayMs = 0;   // PTT on this long before the first element (0..50)
  bool operator==(const ServerParams&) const = default;
};

struct ServerMessage {
  std::string text;   // as it came, "^" taken off
  std::string reply;  // sent once it is keyed ("" for none)
  bool operator==(const ServerMessage&) const = default;
};

struct ServerState {
  ServerParams params;
  std::deque<ServerMessage> queue;
  std::string replyForNext;  // a reply request waiting for its text
  bool aborted = false;      // an abort came: the keying stops now
  int pttRequest = -1;       // 1: PTT on asked for, 0: off, -1: neither since taken
  int tuneSeconds = 0;       // a tune asked for, not keyed yet
};

// Back to the daemon's defaults, nothing queued.
void ResetServer(ServerState& s);

// Takes one request.
void ServerTake(ServerState& s, std::string_view datagram);

// The weighting of the daemon (-50..50) as the share of a dot and its gap
// given to the mark, in per cent (20..80; 50 is even).
int ServerWeightPercent(int weight);
