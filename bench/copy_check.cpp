// SPDX-License-Identifier: GPL-3.0-or-later
// How long checking a copy takes for the longest run the program writes:
// 32767 groups scored against a copy, exact, with a few mistakes, and with
// a group missed every so often; and for the longest copy still cut again
// at the sent groups' ends when it was written without blanks.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "scoring/copy_score.h"

namespace {

// Monotonic time is unaffected by changes to the system clock, so the difference of two readings
// is a true duration.
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

std::vector<std::string> Groups(int count, unsigned seed) {
  static const char kSet[] = "abcdefghijklmnopqrstuvwxyz1234567890?!/=";
  std::mt19937 rng(seed);
  std::vector<std::string> groups;
  for (int g = 0; g < count; ++g) {
    std::string s;
    // The 40 is the 26 letters, 10 digits and 4 signs of kSet, leaving out its closing NUL; it
    // must follow any change to the set.
    for (int k = 0; k < 5; ++k) s += kSet[rng() % 40];
    groups.push_back(s);
  }
  return groups;
}

// The median of five runs, in milliseconds.
double Time(const std::string& sent, const std::string& copy, int& accuracy) {
  std::vector<double> ms;
  for (int run = 0; run < 5; ++run) {
    double t0 = NowMs();
    CopyScore s = ScoreCopy(sent, copy);
    // The clock is read before AccuracyPercent, so only ScoreCopy is timed.
    ms.push_back(NowMs() - t0);
    accuracy = AccuracyPercent(s);
  }
  std::sort(ms.begin(), ms.end());
  // Index 2 is the middle of five sorted times and depends on the run count above.
  return ms[2];
}

}  // namespace

int main() {
  const int kGroups = 32767;
  std::vector<std::string> groups = Groups(kGroups, 7);
  std::string sent;
  for (const std::string& g : groups) sent += g + " ";
  std::mt19937 rng(11);
  std::string exact, typos, gaps;
  for (int i = 0; i < kGroups; ++i) {
    std::string g = groups[static_cast<std::size_t>(i)];
    exact += g + (i % 12 == 11 ? "\n" : " ");
    std::string t = g;
    if (rng() % 10 == 0) t[rng() % 5] = 'x';
    if (rng() % 20 == 0) t.erase(rng() % 5, 1);
    typos += t + " ";
    if (rng() % 50 != 0) gaps += g + " ";
  }
  std::printf("checking a copy of %d groups (median of 5 runs)\n", kGroups);
  struct {
    const char* name;
    const std::string* copy;
  } cases[] = {{"exact copy", &exact}, {"a mistake in 1 group of 7", &typos}, {"1 group in 50 missed", &gaps}};
  for (const auto& c : cases) {
    int accuracy = 0;
    double ms = Time(sent, *c.copy, accuracy);
    std::printf("  %-28s %7.1f ms  (accuracy %d %%)\n", c.name, ms, accuracy);
  }
  // 400 groups and their copy without blanks, one character wrong: the
  // character alignment's table is then at its largest (2000 x 2000).
  std::string shortSent, runTogether;
  for (int i = 0; i < 400; ++i) {
    shortSent += groups[static_cast<std::size_t>(i)] + " ";
    runTogether += groups[static_cast<std::size_t>(i)];
  }
  runTogether[1000] = runTogether[1000] == 'x' ? 'y' : 'x';
  int accuracy = 0;
  double ms = Time(shortSent, runTogether, accuracy);
  std::printf("checking a copy of 400 groups written without blanks\n  %-28s %7.1f ms  (accuracy %d %%)\n",
              "one character wrong", ms, accuracy);
  return 0;
}
