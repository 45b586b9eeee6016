// SPDX-License-Identifier: GPL-3.0-or-later
// A minimal modem controller on the master side of a pseudo-terminal, for
// tests that give the program the slave side as a serial port.  In command
// mode (at the start, after 03h) it takes lines and answers nothing (or,
// when asked to, greets "*" with "cmd:"); after the line "x" it echoes every
// printable byte upper-cased, a moment later, as a controller does once it
// has sent the character.  Everything either side sent is logged in order.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testpty {

class PtyController {
 public:
  struct Options {
    std::chrono::milliseconds echoDelay{20};
    bool greetsStar = false;  // answer "*" in command mode with "cmd:"
  };
  struct Event {
    bool fromProgram;  // false: sent by the controller
    char byte;
  };

  explicit PtyController(Options options) : options_(options) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    // The slave is held open here too, in raw mode, so that the master
    // never reads as hung up and nothing is echoed before the program
    // takes the line.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    if (::pipe(stop_) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~PtyController() {
    if (thread_.joinable()) {
      char b = 1;
      ssize_t r = ::write(stop_[1], &b, 1);
      (void)r;
      thread_.join();
    }
    for (int fd : {master_, slave_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }
  PtyController(const PtyController&) = delete;
  PtyController& operator=(const PtyController&) = delete;

  bool Ok() const { return thread_.joinable(); }
  const std::string& SlavePath() const { return path_; }
  int Slave() const { return slave_; }

  void Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    for (char c : bytes) log_.push_back({false, c});
    ssize_t r = ::write(master_, bytes.data(), bytes.size());
    (void)r;
  }

  std::vector<Event> Log() {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }
  std::string Received() {
    std::string s;
    for (const Event& e : Log())
      if (e.fromProgram) s.push_back(e.byte);
    return s;
  }
  bool WaitReceived(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (Received().size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void Run() {
    std::string line;
    bool transmitting = false;
    for (;;) {
      pollfd p[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      char buf[64];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        char c = buf[i];
        {
          std::lock_guard<std::mutex> lock(mu_);
          log_.push_back({true, c});
        }
        if (c == '\x03') {
          transmitting = false;
          line.clear();
        } else if (transmitting) {
          if (c >= 0x20 && c < 0x7F) {
            std::this_thread::sleep_for(options_.echoDelay);
            Send(std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c));
          }
        } else if (c == '*' && options_.greetsStar) {
          Send("cmd:");
        } else if (c == '\r') {
          transmitting = line == "x";
          line.clear();
        } else {
          line.push_back(c);
        }
      }
    }
  }

  Options options_;
  int master_ = -1, slave_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Event> log_;
};

}  // namespace testpty
