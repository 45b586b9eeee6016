// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for the keying lines: a text sent by the program's sender on
// device 4 (DTR keyed, RTS for the transmission) through the real UART
// backend, and its DTR edges compared with the nominal ones.  The times are
// those KeyLines recorded: when each change was due and when the kernel
// returned from making it (a pseudo-terminal has no lines to read back).
// Header-only; needs a port at COM2 (ZELTRAN_COM2) and the sound output
// started or not, as the caller wants.
#pragma once
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/output_device.h"
#include "core/settings.h"
#include "morse/sender.h"
#include "morse/tone_output.h"
#include "platform/linux/keying_lines.h"
#include "tests/common/wav.h"

namespace keytest {

struct EdgeErrors {
  bool countMatches = false;
  std::size_t edges = 0, expected = 0;
  double maxDueMs = 0;   // largest error of the times the changes were due at
  double maxMadeMs = 0;  // largest error of the times they were made
  std::size_t worstMade = 0;
  bool rtsAround = false;  // RTS raised before the first DTR edge, dropped after the last
};

// Sends text on device 4 at cpm and returns what the lines did.
inline std::vector<plat::KeyedLineChange> SendKeyed(const std::string& text, int cpm) {
  Settings.device = kKeyingLines;
  Settings.keyingPort = 0x2F8;
  Settings.spacing = 0;
  Settings.dotMs = static_cast<std::int16_t>(wavtest::DotMsForCpm(cpm));
  plat::RecordKeyedLines(true);
  BeginTransmission();
  for (char c : text) SendMorse(static_cast<std::uint8_t>(c));
  EndTransmission();
  // Changes still held back are made within the run-ahead margin.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<plat::KeyedLineChange> log = plat::TakeKeyedLines();
  plat::RecordKeyedLines(false);
  return log;
}

// Every DTR edge against its nominal time, both counted from the first edge.
inline EdgeErrors CompareKeyed(const std::vector<plat::KeyedLineChange>& log, const std::string& text, int cpm) {
  EdgeErrors e;
  const int d = wavtest::DotMsForCpm(cpm);
  std::vector<double> nominal;  // ms
  for (const wavtest::Interval& t : wavtest::NominalTones(text, d)) {
    nominal.push_back(static_cast<double>(t.on) / 48.0);
    nominal.push_back(static_cast<double>(t.off) / 48.0);
  }
  std::vector<const plat::KeyedLineChange*> edges;
  bool dtr = false, rts = false;
  std::int64_t rtsOn = -1, rtsOff = -1;
  for (const plat::KeyedLineChange& c : log) {
    if (c.com != 2) continue;
    if (c.dtr != dtr) edges.push_back(&c);
    if (c.rts != rts) (c.rts ? rtsOn : rtsOff) = c.ns;
    dtr = c.dtr;
    rts = c.rts;
  }
  e.edges = edges.size();
  e.expected = nominal.size();
  e.countMatches = e.edges == e.expected && !dtr && !rts;
  if (!e.countMatches || edges.empty()) return e;
  e.rtsAround = rtsOn >= 0 && rtsOn <= edges.front()->ns && rtsOff >= edges.back()->ns;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double ideal = nominal[i] - nominal[0];
    const double due = static_cast<double>(edges[i]->dueNs - edges[0]->dueNs) / 1e6;
    const double made = static_cast<double>(edges[i]->ns - edges[0]->ns) / 1e6;
    e.maxDueMs = std::max(e.maxDueMs, std::abs(due - ideal));
    if (std::abs(made - ideal) > e.maxMadeMs) {
      e.maxMadeMs = std::abs(made - ideal);
      e.worstMade = i;
    }
  }
  return e;
}

}  // namespace keytest
