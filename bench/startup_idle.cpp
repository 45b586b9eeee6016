// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up time to the first drawn logo, CPU used at the idle prompt, and
// resident memory of the real binary on a pseudo-terminal.  Prints figures;
// asserts nothing.  Usage: bench_startup_idle [idle-seconds [audio-output]]
// where audio-output is a ZELTRAN_AUDIO value (default none; "pulse" or
// "auto" under scripts/with-pulse.sh measure the sound server's share).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "bench/proc_stats.h"
#include "tests/common/program_pty.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

bool ReadUntil(int fd, std::string& out, const std::string& text, int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.find(text) == std::string::npos) {
    if (Clock::now() > end) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  return true;
}

// User plus system CPU time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::size_t close = s.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (in >> field) fields.push_back(field);
  if (fields.size() < 13) return -1;
  return std::stol(fields[11]) + std::stol(fields[12]);  // utime, stime
}

std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const char* audio = argc > 2 ? argv[2] : nullptr;
  char tmpl[] = "/tmp/zeltran-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", dir / "ZELTRAN.ZLT");

  // Start-up: best and median of several runs, to the first logo band.
  const testenv::EnvVars env = audio ? testenv::EnvVars{{"ZELTRAN_AUDIO", audio}} : testenv::EnvVars{};
  std::vector<double> startMs;
  pid_t pid = -1;
  int master = -1;
  std::string out;
  for (int run = 0; run < 7; ++run) {
    auto t0 = Clock::now();
    pid = testenv::StartOnPty(dir, env, &master);
    out.clear();
    if (!ReadUntil(master, out, "\xe2\x96\x91", 10000)) {
      std::fprintf(stderr, "the logo was not drawn\n");
      return 1;
    }
    startMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (run < 6) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ::close(master);
    }
  }
  std::sort(startMs.begin(), startMs.end());
  std::printf("start-up to the first drawn logo: best %.1f ms, median %.1f ms (goal under 50 ms)\n",
              startMs.front(), startMs[startMs.size() / 2]);

  // Idle prompt: leave the logo, wait for the prompt, then measure.
  if (::write(master, "x", 1) != 1) return 1;
  ReadUntil(master, out, "cpm", 10000);
  ::usleep(300000);
  long before = CpuTicks(pid);
  long long beforeNs = CpuNanoseconds(pid);
  auto t0 = Clock::now();
  // Keep draining the terminal so the program never blocks on output.
  while (Clock::now() - t0 < std::chrono::seconds(idleSeconds)) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      char buf[4096];
      if (::read(master, buf, sizeof buf) <= 0) break;
    }
  }
  long after = CpuTicks(pid);
  long long afterNs = CpuNanoseconds(pid);
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpuSeconds = static_cast<double>(afterNs - beforeNs) / 1e9;
  std::printf("CPU at the idle prompt over %.0f s: %.4f %% of one core (%.2f ms on the CPU, %ld clock ticks; "
              "goal under 0.1 %%)\n",
              seconds, 100.0 * cpuSeconds / seconds, cpuSeconds * 1000, after - before);
  std::printf("CPU used from start to the end of the idle period: %.2f ms\n", static_cast<double>(afterNs) / 1e6);
  std::printf("resident memory: now%s, peak%s (goal under 16 MB)\n", StatusField(pid, "VmRSS").c_str(),
              StatusField(pid, "VmHWM").c_str());
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  ::close(master);
  fs::remove_all(dir);
  return 0;
}
