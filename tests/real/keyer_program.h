// SPDX-License-Identifier: GPL-3.0-or-later
// The real binary on a pseudo-terminal of 80x25, for the tests that send
// through a keyer daemon: started in a work folder with the shipped
// catalogue and settings for device 5, ZELTRAN_KEYER naming the daemon and
// none of this machine's own devices.  Reports by return values only (no
// test macros), so a test may also drive it from a child process.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/common/program_pty.h"

namespace keyertest {

// The shipped catalogue, and settings of 60 cpm, 600 Hz, device 5, hidden
// text on and set "e", in the folder work (which exists).
inline void WriteDeviceFiveWork(const std::filesystem::path& work) {
  std::filesystem::copy_file(std::filesystem::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
  std::string cfg = {'\x00', '\x3C', '\x02', '\x58', '\x00', '\x00', '\x12', '\x05', '\x00', '\x00', '\x01', 'e'};
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << cfg;
}

class ProgramOnPty {
 public:
  // Starts the program in work with ZELTRAN_KEYER=keyer, and the variables
  // more.
  ProgramOnPty(const std::filesystem::path& work, const std::string& keyer, testenv::EnvVars more = {}) {
    more.insert(more.begin(), {"ZELTRAN_KEYER", keyer});
    pid_ = testenv::StartOnPty(work, more, &master_);
  }
  ~ProgramOnPty() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  ProgramOnPty(const ProgramOnPty&) = delete;
  ProgramOnPty& operator=(const ProgramOnPty&) = delete;

  // Reads the terminal until text has been shown (true) or limit has
  // passed or the terminal has closed (false).
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (out_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        out_.append(buf, static_cast<std::size_t>(n));
      }
    }
    return out_.find(text) != std::string::npos;
  }

  // Types bytes on the terminal; true when all were written.
  bool Send(const std::string& bytes) {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // Waits up to limit for the program to end, reading what it still
  // writes.  The terminal closes before the process has ended (under a
  // sanitizer the leak check at exit takes a while), so the wait goes on
  // after that.  True with its wait status in *status once it has ended;
  // false when it had not, and it is killed.
  bool End(std::chrono::milliseconds limit, int* status) {
    if (pid_ <= 0) return false;  // never started
    auto end = std::chrono::steady_clock::now() + limit;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid_, status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0)
          out_.append(buf, static_cast<std::size_t>(n));
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    if (ended == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, status, 0);
    }
    ended_ = true;
    return ended != 0;
  }

  // Everything the program has written so far.
  const std::string& Output() const { return out_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string out_;
};

}  // namespace keyertest
