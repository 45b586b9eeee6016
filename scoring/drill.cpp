// SPDX-License-Identifier: GPL-3.0-or-later
#include "scoring/drill.h"

#include "training/random_groups.h"

std::array<int, 256> DrillWeightsFrom(const std::vector<CharTally>& tallies) {
  std::array<int, 256> w{};
  w.fill(12);
  for (const CharTally& t : tallies) {
    long wrong = t.sent - t.correct + 1, all = t.sent + 2L;
    // Adding all / 2 rounds to nearest: 3 right of 10 gives 4 + (128 + 6) / 12 = 15.
    w[t.ch] = 4 + static_cast<int>((16 * wrong + all / 2) / all);
  }
  return w;
}

std::vector<CheckRecord> RecentChecks() {
  HistoryRead h = ReadHistory(kHistoryFile);
  std::vector<CheckRecord>& r = h.records;
  if (r.size() > kRecentChecks) r.erase(r.begin(), r.end() - static_cast<long>(kRecentChecks));
  return r;
}

void PrepareDrill() { SetDrillWeights(DrillWeightsFrom(SumTallies(RecentChecks()))); }
