// SPDX-License-Identifier: GPL-3.0-or-later
// The render mode's peak memory against the length of its text: the
// binary's peak resident set (ru_maxrss) for texts from 16 kB to 100 MB,
// read from a file (read twice: first for its faults and length) and from
// a pipe (read once).  A dense text of 100 MB would take years of Morse, so
// the full 100 MB case is a sparse text (long runs of blanks and characters
// without a code between its words) rendered to the end, and the dense
// 100 MB text is read and laid out whole, then rendered for a while and
// stopped.  The goal: flat in the length, under 64 MB at 100 MB.
//
//   bench_render_memory [ZELTRAN_BINARY]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run {
  bool ok = false;          // exited 0 (or was stopped as planned)
  bool stopped = false;     // stopped at the time limit
  double peakMb = 0;
  double seconds = 0;
  double readMb = 0;        // of the input, when stopped
};

// Bytes of the text file a process has read (its descriptor 0's position).
long long InputPosition(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/fdinfo/0");
  std::string key;
  long long pos = 0;
  while (f >> key)
    if (key == "pos:" && f >> pos) return pos;
  return 0;
}

// Runs the binary on `text` (from the file itself, or through a pipe fed
// from it), stopping it with SIGTERM after limitSeconds when that is > 0.
Run RunRender(const std::string& binary, const fs::path& text, bool pipe, const fs::path& out,
              double limitSeconds) {
  Run r;
  int fds[2] = {-1, -1};
  if (pipe && ::pipe(fds) != 0) return r;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = pipe ? fds[0] : ::open(text.c_str(), O_RDONLY);
    ::dup2(in, 0);
    if (pipe) ::close(fds[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(binary.c_str(), binary.c_str(), "--render", "--cpm", "250", "--rate", "8000", "-", "-o", out.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::thread feeder;
  if (pipe) {
    ::close(fds[0]);
    feeder = std::thread([&] {
      std::ifstream f(text, std::ios::binary);
      std::vector<char> buf(1 << 16);
      while (f.read(buf.data(), static_cast<std::streamsize>(buf.size())) || f.gcount() > 0) {
        const char* p = buf.data();
        std::size_t left = static_cast<std::size_t>(f.gcount());
        while (left > 0) {
          const ssize_t n = ::write(fds[1], p, left);
          if (n <= 0) {
            ::close(fds[1]);
            return;
          }
          p += n;
          left -= static_cast<std::size_t>(n);
        }
      }
      ::close(fds[1]);
    });
  }
  int status = 0;
  rusage ru{};
  for (;;) {
    const pid_t w = ::wait4(pid, &status, WNOHANG, &ru);
    if (w == pid) break;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (limitSeconds > 0 && elapsed > limitSeconds && !r.stopped) {
      if (!pipe) r.readMb = static_cast<double>(InputPosition(pid)) / 1e6;
      r.stopped = true;
      ::kill(pid, SIGTERM);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (feeder.joinable()) feeder.join();
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  r.ok = r.stopped ? WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::error_code ec;
  fs::remove(out, ec);
  return r;
}

// Words of a book-like text, one blank between them.
std::string DenseText(std::size_t bytes, std::mt19937& rng) {
  static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "paris",
                                       "morse", "code", "73,", "de", "cq", "station", "\xC3\xBC" "ber"};
  std::string s;
  s.reserve(bytes + 16);
  while (s.size() < bytes) {
    s += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    s += rng() % 12 ? " " : ".\n";
  }
  s.resize(bytes);
  return s;
}

// A few hundred words far apart: the rest blanks, line ends and characters
// without a code.
std::string SparseText(std::size_t bytes) {
  std::string filler;
  for (int k = 0; k < 64; ++k) filler += k % 5 ? "  \t" : "\xC3\xA9[]\r\n";
  std::string s;
  s.reserve(bytes + filler.size());
  const std::size_t words = 300;
  const std::size_t gap = bytes / words;
  while (s.size() < bytes) {
    s += "paris ";
    const std::size_t until = std::min(bytes, s.size() + gap);
    while (s.size() + filler.size() <= until) s += filler;
    s.append(until - s.size(), ' ');
  }
  return s;
}

void Write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

void Print(const char* kind, double inputMb, const char* how, const Run& r) {
  if (!r.ok) {
    std::printf("  %-7s %9.3f MB  %-5s  failed\n", kind, inputMb, how);
    return;
  }
  std::printf("  %-7s %9.3f MB  %-5s  peak RSS %6.1f MB  %6.1f s", kind, inputMb, how, r.peakMb, r.seconds);
  if (r.stopped) {
    if (r.readMb > 0) std::printf("  (stopped; laid out whole, rendering at %.1f MB)", r.readMb);
    else std::printf("  (stopped while rendering)");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : ZELTRAN_BINARY;
  ::signal(SIGPIPE, SIG_IGN);  // a render that stops early closes its pipe
  char tmpl[] = "/tmp/zeltran-bench-memory-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  std::mt19937 rng(1);
  std::printf("Render peak memory (%s), --cpm 250 --rate 8000 to WAV:\n", binary.c_str());
  std::printf("  text         input  from   figures\n");
  for (std::size_t kb : {16, 64, 256}) {
    const fs::path text = dir / "dense.txt";
    Write(text, DenseText(kb * 1024, rng));
    for (bool pipe : {false, true})
      Print("dense", static_cast<double>(kb) * 1024 / 1e6, pipe ? "pipe" : "file",
            RunRender(binary, text, pipe, dir / "out.wav", 0));
  }
  const std::size_t big = 100u * 1000 * 1000;
  {
    const fs::path text = dir / "sparse.txt";
    Write(text, SparseText(big));
    for (bool pipe : {false, true})
      Print("sparse", static_cast<double>(big) / 1e6, pipe ? "pipe" : "file",
            RunRender(binary, text, pipe, dir / "out.wav", 0));
    fs::remove(text);
  }
  {
    const fs::path text = dir / "dense.txt";
    Write(text, DenseText(big, rng));
    Print("dense", static_cast<double>(big) / 1e6, "file", RunRender(binary, text, false, dir / "out.wav", 8));
    Print("dense", static_cast<double>(big) / 1e6, "pipe", RunRender(binary, text, true, dir / "out.wav", 4));
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
