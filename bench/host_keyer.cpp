// SPDX-License-Identifier: GPL-3.0-or-later
// How quickly Zeltran answers a logging program at its prompt: the time
// from a WinKeyer host open (and a status request) written on its
// pseudo-terminal to the answer, and from a keyer-server request to its
// reply, each over 200 requests; and the CPU the program takes at the
// prompt with both links open and nothing coming.  The real binary on a
// pseudo-terminal of 80x25, its sound silent.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/proc_stats.h"
#include "tests/common/program_pty.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Returns as soon as until appears anywhere in the text gathered, so a marker split across two
// reads is still found. It also returns at the limit or when a read fails or hits end of file,
// with whatever came so far, so the caller must search the result itself.
std::string ReadFor(int fd, std::chrono::milliseconds limit, const std::string& until) {
  std::string out;
  for (auto end = Clock::now() + limit; Clock::now() < end && out.find(until) == std::string::npos;) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in 10 ms slices lets the loop check its deadline even when nothing arrives.
    if (::poll(&p, 1, 10) > 0) {
      char buf[4096];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  return out;
}

// Microseconds from writing request to reading n bytes back, 200 times.
std::vector<double> RoundTrips(int fd, const std::string& request, std::size_t n, bool datagram) {
  std::vector<double> us;
  for (int i = 0; i < 200; ++i) {
    auto t0 = Clock::now();
    if (datagram) ::send(fd, request.data(), request.size(), 0);
    else if (::write(fd, request.data(), request.size()) < 0) break;
    std::size_t got = 0;
    while (got < n && Clock::now() - t0 < 2s) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      ssize_t r = datagram ? ::recv(fd, buf, sizeof buf, 0) : ::read(fd, buf, sizeof buf);
      // One datagram counts as the whole reply whatever its length, while bytes from the terminal
      // are added up until n have come.
      if (r > 0) got += datagram ? n : static_cast<std::size_t>(r);
    }
    // A request unanswered after 2 s ends the series, and the short vector is how Print learns of
    // it.
    if (got < n) break;
    us.push_back(static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count()));
    // The pause lies outside the timed span, so it spaces the requests without adding to the
    // figures.
    std::this_thread::sleep_for(5ms);
  }
  std::sort(us.begin(), us.end());
  return us;
}

void Print(const char* what, const std::vector<double>& us) {
  // The fixed indexes below need all 200 values, in the ascending order RoundTrips leaves them.
  // With 200, us[180] has 180 values before it, hence p90.
  if (us.size() < 200) {
    std::printf("%-34s answered %zu of 200\n", what, us.size());
    return;
  }
  std::printf("%-34s median %.2f ms, p90 %.2f ms, worst %.2f ms\n", what, us[100] / 1000, us[180] / 1000,
              us.back() / 1000);
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/zeltran-bench-host-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  const fs::path dir = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", dir / "ZELTRAN.ZLT");
  int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed port makes bind pick a free one. The probe is closed before the program starts, so
  // that the program can bind the same number.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(probe);
  const int port = ntohs(a.sin_port);

  int master = -1;
  pid_t pid = testenv::StartOnPty(dir, {{"ZELTRAN_WINKEYER", "pty"}, {"ZELTRAN_KEYER_SERVER", std::to_string(port)}},
                                  &master);
  int rc = 1;
  std::string screen = ReadFor(master, 10s, "\xe2\x96\x91");
  // The new output is appended, so the device path is found whether it was printed before or after
  // the key.
  if (::write(master, "x", 1) == 1) screen += ReadFor(master, 10s, " cpm");
  const std::size_t at = screen.find("/dev/pts/");
  if (pid > 0 && at != std::string::npos) {
    // Skips the 9 characters of "/dev/pts/", then the digits: "/dev/pts/12 " yields "/dev/pts/12".
    std::size_t end = at + 9;
    while (end < screen.size() && screen[end] >= '0' && screen[end] <= '9') ++end;
    int host = ::open(screen.substr(at, end - at).c_str(), O_RDWR | O_NOCTTY);
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // Connecting a UDP socket only fixes its peer, so success here does not show that anything is
    // listening.
    if (host >= 0 && ::connect(udp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      // Without raw mode the terminal layer could hold bytes back until a line ends, echo them or
      // translate them.
      termios t{};
      ::tcgetattr(host, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(host, TCSANOW, &t);
      std::printf("Zeltran at its prompt, both links open\n");
      // The explicit length keeps the leading zero byte, which would otherwise end the string at
      // once.
      Print("WinKeyer host open to its answer", RoundTrips(host, std::string("\x00\x02", 2), 1, false));
      Print("WinKeyer status request", RoundTrips(host, "\x15", 1, false));
      Print("keyer server request to its reply", RoundTrips(udp, "^", 1, true));
      std::this_thread::sleep_for(1s);
      const long long before = CpuNanoseconds(pid);
      std::this_thread::sleep_for(10s);
      // 10e9 is the ten seconds in nanoseconds: 50,000,000 ns of CPU time gives 0.5 %.
      const double share = static_cast<double>(CpuNanoseconds(pid) - before) / 10e9 * 100;
      std::printf("CPU at the prompt, links open, nothing coming: %.3f %% of one core\n", share);
      rc = 0;
    } else {
      std::printf("could not open the links\n");
    }
    if (host >= 0) ::close(host);
    ::close(udp);
  } else {
    std::printf("the program did not name its pseudo-terminal\n");
  }
  // A pid of -1 or 0 would make kill signal many processes instead of one.
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(master);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
