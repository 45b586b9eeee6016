// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/keying_lines.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/linux/sound_backend.h"

namespace plat {
namespace {

struct Change {
  int com = 0;
  int fd = -1;
  bool dtr = false;
  bool rts = false;
  std::int64_t due = 0;
};

struct Keying {
  std::mutex mu;
  std::condition_variable changed;
  std::deque<Change> held;  // in the order they are due
  bool threadStarted = false;
  std::atomic<bool> realTime{false};
  bool recording = false;
  std::vector<KeyedLineChange> log;
  std::array<int, 4> refused{};  // by COM: the first refusal not yet taken
};

// Never destroyed: the thread that makes the held changes runs until exit.
Keying& KeyingPort() {
  static Keying* k = new Keying;
  return *k;
}

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Gives the change to the tty; KeyingPort().mu held.
void Make(Keying& k, const Change& c) {
  int dtrBit = TIOCM_DTR, rtsBit = TIOCM_RTS;
  int error = 0;
  if (::ioctl(c.fd, c.dtr ? TIOCMBIS : TIOCMBIC, &dtrBit) != 0) error = errno;
  if (::ioctl(c.fd, c.rts ? TIOCMBIS : TIOCMBIC, &rtsBit) != 0 && error == 0) error = errno;
  if (error != 0 && error != ENOTTY && c.com >= 1 && c.com <= 4 && k.refused[c.com - 1] == 0)
    k.refused[c.com - 1] = error;
  if (k.recording) k.log.push_back(KeyedLineChange{c.com, c.dtr, c.rts, c.due, NowNs()});
}

// Makes the held changes of com now, in order; KeyingPort().mu held.
void MakeHeld(Keying& k, int com) {
  for (auto it = k.held.begin(); it != k.held.end();) {
    if (it->com == com) {
      Make(k, *it);
      it = k.held.erase(it);
    } else {
      ++it;
    }
  }
}

void Run() {
  // Woken only to make a change at its time: as little timer slack as the
  // kernel gives, and the real-time class where the user may have it (a
  // thread that only sleeps and sets two lines; without the right, it runs
  // as any other).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  sched_param sp{};
  sp.sched_priority = 1;
  const bool realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
  Keying& k = KeyingPort();
  k.realTime = realTime;
  std::unique_lock<std::mutex> lock(k.mu);
  for (;;) {
    if (k.held.empty()) {
      k.changed.wait(lock);
      continue;
    }
    const std::int64_t due = k.held.front().due;
    if (NowNs() < due) {
      // steady_clock counts CLOCK_MONOTONIC.
      k.changed.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
      continue;
    }
    Make(k, k.held.front());
    k.held.pop_front();
  }
}

}  // namespace

void KeyLines(int com, int fd, bool dtr, bool rts) {
  std::int64_t due = KeyingLinesDueNs();
  Keying& k = KeyingPort();
  std::unique_lock<std::mutex> lock(k.mu);
  Change c{com, fd, dtr, rts, due};
  // Not before what is already held for the port.
  for (const Change& h : k.held)
    if (h.com == com) c.due = std::max(c.due, h.due);
  if (c.due <= NowNs()) {
    MakeHeld(k, com);
    Make(k, c);
    return;
  }
  auto at = std::upper_bound(k.held.begin(), k.held.end(), c.due,
                             [](std::int64_t d, const Change& h) { return d < h.due; });
  k.held.insert(at, c);
  if (!k.threadStarted) {
    k.threadStarted = true;
    // The thread takes no signals: they stay with the program's thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread(Run).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  lock.unlock();
  k.changed.notify_one();
}

void FlushKeyedLines(int com) {
  Keying& k = KeyingPort();
  std::lock_guard<std::mutex> lock(k.mu);
  MakeHeld(k, com);
}

int TakeKeyingRefusal(int com) {
  if (com < 1 || com > 4) return 0;
  Keying& k = KeyingPort();
  std::lock_guard<std::mutex> lock(k.mu);
  return std::exchange(k.refused[com - 1], 0);
}

bool KeyingInRealTime() { return KeyingPort().realTime; }

void RecordKeyedLines(bool on) {
  Keying& k = KeyingPort();
  std::lock_guard<std::mutex> lock(k.mu);
  k.recording = on;
  k.log.clear();
}

std::vector<KeyedLineChange> TakeKeyedLines() {
  Keying& k = KeyingPort();
  std::lock_guard<std::mutex> lock(k.mu);
  std::vector<KeyedLineChange> out;
  out.swap(k.log);
  return out;
}

}  // namespace plat
