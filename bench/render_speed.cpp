// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the render mode makes audio files, against ebook2cw (a separate
// Debian program that turns text into MP3 or Ogg files) on the same text in
// one run: seconds of Morse per CPU second of each, and their ratio; and
// the dot each one's file holds, measured between the 50 % points, against
// the nominal dot.  Without ebook2cw installed the comparison is skipped.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/render/render_measure.h"

namespace fs = std::filesystem;

namespace {

// Runs argv with HOME set to home; returns the child's CPU seconds, or -1.
double RunCpu(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& home) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("HOME", home.c_str(), 1);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Measured {
  double seconds = 0;   // length of the audio
  double dotMs = 0;     // mean length of the dots
  std::size_t tones = 0;
};

// Decodes a file and measures its tones; dots are the tones shorter than
// twice the shortest.
Measured Measure(const fs::path& file, int hz) {
  Measured m;
  rendertest::Decoded d = rendertest::Decode(file.string());
  if (!d.ok || d.rate == 0) return m;
  m.seconds = static_cast<double>(d.samples.size()) / d.rate;
  auto tones = rendertest::FindSineTones(d.samples, d.rate, hz, 0.3);
  m.tones = tones.size();
  double shortest = 1e18;
  for (const auto& t : tones) shortest = std::min(shortest, t.Length());
  double sum = 0;
  int n = 0;
  for (const auto& t : tones)
    if (t.Length() < 2 * shortest) sum += t.Length(), ++n;
  if (n > 0) m.dotMs = sum / n * 1000.0 / d.rate;
  return m;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/zeltran-bench-render-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  // The same text for both: 6000 letters and digits in groups of five.
  {
    std::mt19937 rng(11);
    const char set[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::ofstream f(dir / "in.txt");
    for (int i = 0; i < 6000; ++i) {
      f << set[rng() % 36];
      if (i % 5 == 4) f << (i % 60 == 59 ? '\n' : ' ');
    }
  }
  // 25 words per minute for ebook2cw (a 48 ms dot); 130 characters per
  // minute for zeltran (6250 / 130: a 48 ms dot too).
  const int cpm = 130, wpm = 25, hz = 600;
  const double nominalDot = 48.0;
  const bool peer = HaveProgram("ebook2cw");
  std::printf("render_speed: 6000 characters of groups, a %.0f ms dot, %d Hz\n", nominalDot, hz);
  if (!peer) std::printf("  ebook2cw is not installed (apt-get install ebook2cw): only zeltran is measured\n");

  struct Case {
    const char* ext;
    int rate;
  };
  const Case cases[] = {{"mp3", 11025}, {"mp3", 44100}, {"ogg", 11025}, {"ogg", 44100}};
  for (const Case& c : cases) {
    const std::string rate = std::to_string(c.rate);
    const fs::path zOut = dir / (std::string("z.") + c.ext);
    const double zCpu = RunCpu({ZELTRAN_BINARY, "--render", "--cpm", std::to_string(cpm), "--tone",
                                std::to_string(hz), "--rate", rate, "in.txt", "-o", zOut.filename().string()},
                               dir, dir);
    const Measured z = Measure(zOut, hz);
    std::printf("  %-3s %5d Hz  zeltran : %6.1f s of Morse in %6.3f s CPU = %7.0f s/CPU s; dot %.3f ms\n", c.ext,
                c.rate, z.seconds, zCpu, z.seconds / zCpu, z.dotMs);
    if (!peer) continue;
    std::vector<std::string> e{"ebook2cw", "-w", std::to_string(wpm), "-f", std::to_string(hz), "-s", rate,
                               "-c", "-", "-o", "e"};
    if (std::string(c.ext) == "ogg") e.push_back("-O");
    e.push_back("in.txt");
    const double eCpu = RunCpu(e, dir, dir);
    const Measured m = Measure(dir / (std::string("e.") + c.ext), hz);
    if (eCpu < 0 || m.seconds <= 0) {
      std::printf("  %-3s %5d Hz  ebook2cw: failed\n", c.ext, c.rate);
      continue;
    }
    std::printf("  %-3s %5d Hz  ebook2cw: %6.1f s of Morse in %6.3f s CPU = %7.0f s/CPU s; dot %.3f ms\n", c.ext,
                c.rate, m.seconds, eCpu, m.seconds / eCpu, m.dotMs);
    std::printf("  %-3s %5d Hz  zeltran is %.2f times as fast\n", c.ext, c.rate,
                (z.seconds / zCpu) / (m.seconds / eCpu));
  }
  // Making the samples alone: zeltran to an uncompressed file.
  const double wCpu = RunCpu({ZELTRAN_BINARY, "--render", "--cpm", std::to_string(cpm), "in.txt", "-o", "z.wav"},
                             dir, dir);
  const Measured w = Measure(dir / "z.wav", hz);
  std::printf("  wav 48000 Hz  zeltran : %6.1f s of Morse in %6.3f s CPU = %7.0f s/CPU s; dot %.3f ms\n",
              w.seconds, wCpu, w.seconds / wCpu, w.dotMs);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
