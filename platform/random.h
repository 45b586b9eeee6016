// SPDX-License-Identifier: GPL-3.0-or-later
// The program's one pseudo-random generator, seeded once.
#pragma once
#include <cstdint>

namespace plat {

// Seeds the generator from the time of day.
void Randomize();
void SeedRandom(std::uint64_t seed);
// A uniform integer in 0..n-1 (0 when n is 0 or less).
int Random(int n);

}  // namespace plat
