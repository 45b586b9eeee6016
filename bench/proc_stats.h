// SPDX-License-Identifier: GPL-3.0-or-later
// What /proc says of a process, for the benchmarks that measure the real
// binary from outside.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// Nanoseconds a process has run on a CPU (all its threads).
inline long long CpuNanoseconds(pid_t pid) {
  long long total = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream f(t.path() / "schedstat");
    long long ns = 0;
    if (f >> ns) total += ns;
  }
  return total;
}
