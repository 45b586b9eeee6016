// SPDX-License-Identifier: GPL-3.0-or-later
// Where a server that takes samples in cycles has got to, from its timing
// replies: a simulated server runs cycles of a quantum each, replies some
// time after a cycle began (as a reply asked for just after the server
// asked for samples does), and at every moment between replies the first
// frame the program takes as not yet taken must be no nearer than what the
// server has taken, less what the program's margin covers (how late a
// prompt reply comes, and the clocks' drift), and no more than a cycle
// beyond it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

#include "platform/audio/server_cycles.h"

namespace {

using Clock = audio::ServerCycles::Clock;
using std::chrono::nanoseconds;

constexpr int kRate = 48000;

struct Server {
  Clock::time_point start;
  int quantum;
  double ppm;  // how much slower than this machine's clock the server's runs
  // The length of one cycle on this machine's clock.
  nanoseconds Period() const {
    return nanoseconds(static_cast<std::int64_t>(1e9 * quantum / kRate * (1 + ppm * 1e-6)));
  }
  Clock::time_point CycleStart(std::int64_t k) const { return start + Period() * k; }
  // Frames taken by `t`: cycle k takes its quantum when it begins.
  std::int64_t TakenBy(Clock::time_point t) const {
    if (t < start) return 0;
    return (static_cast<std::int64_t>((t - start) / Period()) + 1) * quantum;
  }
};

struct Case {
  const char* name;
  int quantum;
  double ppm;
  int minLateUs, maxLateUs;  // a reply comes this long after its cycle began
  int staleEvery;            // every so many replies one is up to a cycle late instead
};

TEST(ServerCycles, NeverNearerThanWhatIsTakenNorACycleBeyond) {
  const Case cases[] = {
      {"PipeWire's least quantum", 256, 0, 50, 500, 0},
      {"a larger quantum", 1024, 0, 50, 800, 0},
      {"replies now and then a cycle late", 256, 0, 50, 300, 3},
      {"a server clock 100 ppm slow", 256, 100, 50, 400, 0},
      {"a server clock 100 ppm fast", 256, -100, 50, 400, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Server server{Clock::time_point{} + std::chrono::hours(1), c.quantum, c.ppm};
    audio::ServerCycles cycles;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> late(c.minLateUs, c.maxLateUs), stale(0, 1000000 * c.quantum / kRate);
    // A reply about every 400 ms for a minute; probes every 0.1 ms between.
    const std::int64_t perReply = 400 * kRate / 1000 / c.quantum;
    // What the program's margin must cover: the latest a prompt reply comes,
    // and the drift of the two clocks over the replies kept.
    const double driftUs = std::abs(c.ppm) * 1e-6 * 1.5e6;
    const auto slack = static_cast<std::int64_t>((c.maxLateUs + driftUs) * kRate / 1e6) + 2;
    int failures = 0;
    for (std::int64_t k = 0, n = 0; k < 150 * perReply; k += perReply, ++n) {
      const bool isStale = c.staleEvery > 0 && n % c.staleEvery == 1;
      const Clock::time_point at =
          server.CycleStart(k) + std::chrono::microseconds(isStale ? stale(rng) : late(rng));
      cycles.Reply(at, server.TakenBy(at), kRate);
      for (Clock::time_point t = at; t < server.CycleStart(k + perReply) && failures < 5;
           t += std::chrono::microseconds(100)) {
        std::int64_t untaken = -1;
        ASSERT_TRUE(cycles.NextUntaken(t, kRate, &untaken));
        const std::int64_t taken = server.TakenBy(t);
        if (untaken + slack < taken || untaken > taken + c.quantum + slack) {
          ++failures;
          ADD_FAILURE() << "reply " << n << ", " << (t - at).count() / 1000 << " us after it: " << untaken
                        << " taken as the first frame not taken, the server has taken " << taken;
        }
      }
    }
  }
}

TEST(ServerCycles, KnowsNothingWithoutAReplyOrAfterAStop) {
  audio::ServerCycles cycles;
  std::int64_t untaken = 0;
  const Clock::time_point t = Clock::time_point{} + std::chrono::hours(1);
  EXPECT_FALSE(cycles.NextUntaken(t, kRate, &untaken));
  cycles.Reply(t, 4800, kRate);
  ASSERT_TRUE(cycles.NextUntaken(t + std::chrono::milliseconds(10), kRate, &untaken));
  EXPECT_EQ(untaken, 4800 + 480);
  cycles.Clear();
  EXPECT_FALSE(cycles.NextUntaken(t, kRate, &untaken));
}

}  // namespace
