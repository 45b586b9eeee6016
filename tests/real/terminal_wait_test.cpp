// SPDX-License-Identifier: GPL-3.0-or-later
// The real terminal backend's wait for input, run in a child process whose
// standard input and output are a pseudo-terminal: input that a look at the
// keys or the pointer gathered just before the wait ends the wait at once,
// and Ctrl-C ends the program even while a pointer button is held.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/linux/terminal.h"
#include "tests/real/pty_child.h"
#include "platform/mouse.h"
#include "screen/pointer.h"

namespace {

// Child exit codes besides the program's own.
constexpr int kChildOk = 0;
constexpr int kChildNoTerminal = 120;
constexpr int kChildLookFailed = 121;
constexpr int kChildLateInputSeen = 122;
constexpr int kChildWrongInput = 123;

// A left press and its release at the cell (5, 5), as xterm reports them.
constexpr char kLeftPress[] = "\x1b[<0;6;6M";
constexpr char kLeftRelease[] = "\x1b[<0;6;6m";

struct Scenario {
  std::string first;  // written before the child looks
  // The child's look at the keys or the pointer, after the first bytes are
  // readable; false when it did not find what it should.
  std::function<bool()> look;
  // Written by the test once the child says it is about to wait, then
  // after a pause, the late bytes.
  std::string atWait;
  std::string late;
  // The child's wait, then its check of what it finds (its exit code).
  std::function<int()> waitAndCheck;
};

struct Outcome {
  int code = -1;  // exit code, 128 + signal, -1: did not end
  std::string output;
  termios before{}, after{};
};

using ptychild::WriteAll;

Outcome RunOnPty(const Scenario& sc) {
  Outcome out;
  ptychild::Child child = ptychild::Start([&](int master, int toTest) {
    std::string why;
    if (!plat::TerminalStart(plat::TerminalOptions{true}, plat::ReadHostConfig(), why)) return kChildNoTerminal;
    WriteAll(master, sc.first);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, 5000);
    if (!sc.look()) return kChildLookFailed;
    WriteAll(toTest, "w");
    int code = sc.waitAndCheck();
    plat::TerminalStop();
    return code;
  });
  if (!child.Ok()) return out;
  out.before = child.before;
  const int master = child.master;
  const int ready = child.fromChild;
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  bool waiting = false, lateSent = false, ended = false;
  std::chrono::steady_clock::duration waitingAt{};
  while (!ended && elapsed() < std::chrono::seconds(20)) {
    if ((out.code = ptychild::Ended(child)) >= 0) ended = true;
    if (waiting && !lateSent && elapsed() - waitingAt > std::chrono::seconds(2)) {
      WriteAll(master, sc.late);
      lateSent = true;
    }
    pollfd fds[2] = {{master, POLLIN, 0}, {ready, POLLIN, 0}};
    if (::poll(fds, waiting ? 1 : 2, 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) out.output.append(buf, static_cast<std::size_t>(n));
    }
    if (!waiting && (fds[1].revents & POLLIN)) {
      char b;
      if (::read(ready, &b, 1) == 1) {
        waiting = true;
        waitingAt = elapsed();
        WriteAll(master, sc.atWait);
      }
    }
  }
  if (!ended) {
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    ended = true;
  }
  for (;;) {  // what the child drew last
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    ssize_t n = ::poll(&p, 1, 50) > 0 ? ::read(master, buf, sizeof buf) : 0;
    if (n <= 0) break;
    out.output.append(buf, static_cast<std::size_t>(n));
  }
  ptychild::Finish(child, ended, out.after);
  return out;
}

// Every key waiting now, as the bytes ReadKey gives.
std::string TakeKeys() {
  std::string keys;
  while (plat::KeyPressed()) keys.push_back(static_cast<char>(plat::ReadKey()));
  return keys;
}

TEST(TerminalWait, InputGatheredJustBeforeTheWaitEndsItAtOnce) {
  // The late byte, "z", comes 2 s after the child starts its wait; a wait
  // that ends on it slept past the input it was given.
  struct Case {
    const char* what;
    Scenario sc;
  };
  const Case cases[] = {
      {"a key gathered by a look at the pointer",
       {"a", [] { return ButtonsPressed() == 0; }, "", "z",
        [] {
          plat::WaitInput(-1);
          std::string keys = TakeKeys();
          if (keys.find('z') != std::string::npos) return kChildLateInputSeen;
          return keys == "a" ? kChildOk : kChildWrongInput;
        }}},
      {"a click gathered by a look at the keys",
       {std::string(kLeftPress) + kLeftRelease, [] { return !plat::KeyPressed(); }, "", "z",
        [] {
          plat::WaitInput(-1);
          if (!TakeKeys().empty()) return kChildLateInputSeen;
          return ButtonsPressed() == 1 ? kChildOk : kChildWrongInput;
        }}},
      {"a release queued behind a press already read",
       {std::string(kLeftPress) + kLeftRelease, [] { return ButtonsPressed() == 1; }, "", "z",
        [] {
          plat::WaitInput(-1);
          if (!TakeKeys().empty()) return kChildLateInputSeen;
          return plat::MouseButtons() == 0 ? kChildOk : kChildWrongInput;
        }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunOnPty(c.sc);
    EXPECT_NE(o.code, kChildLateInputSeen) << "the wait slept till the next input came";
    EXPECT_EQ(o.code, kChildOk);
  }
}

TEST(TerminalWait, CtrlCEndsTheProgramWhileAPointerButtonIsHeld) {
  // The press is never released until 2 s after Ctrl-C: the wait for the
  // release must end the program at once, with 255 and the terminal back.
  Scenario sc{kLeftPress, [] { return ButtonsPressed() == 1; }, "\x03", kLeftRelease, [] {
                WaitButtonsReleased();
                return kChildOk;
              }};
  Outcome o = RunOnPty(sc);
  EXPECT_EQ(o.code, 255) << "0: the program waited for the release";
  EXPECT_NE(o.output.find("^C"), std::string::npos);
  EXPECT_NE(o.output.rfind("\x1b[?1000l"), std::string::npos) << "mouse reporting left on";
  EXPECT_EQ(o.after.c_lflag, o.before.c_lflag);
  EXPECT_EQ(o.after.c_iflag, o.before.c_iflag);
}

}  // namespace
