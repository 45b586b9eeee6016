// SPDX-License-Identifier: GPL-3.0-or-later
// The real terminal's start and stop as exact inverses, run in a child
// process whose standard input and output are a pseudo-terminal: after a
// stop the process has the signal handlers and the descriptors it had
// before the start, a later start takes the terminal again, and the
// signal handlers leave errno as they found it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/linux/terminal.h"
#include "tests/real/pty_child.h"

namespace {

struct ChildRun {
  int code = -1;        // exit code, 128 + signal, -1: did not end
  std::string wrong;    // what the child found wrong, a line each
  std::string output;   // what it sent to the terminal
  termios before{}, after{};
};

using ptychild::WriteAll;

// Runs body in a child whose standard input and output are the terminal
// side of a new pseudo-terminal (body gets the other side, to type on);
// body appends what it finds wrong to its second argument.
ChildRun RunOnPty(const std::function<void(int master, std::string& wrong)>& body) {
  ChildRun run;
  ptychild::Child child = ptychild::Start([&](int master, int toTest) {
    std::string wrong;
    body(master, wrong);
    WriteAll(toTest, wrong);
    return 0;
  });
  if (!child.Ok()) return run;
  run.before = child.before;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool ended = false, reported = false;
  while (!(ended && reported) && std::chrono::steady_clock::now() < end) {
    if (!ended && (run.code = ptychild::Ended(child)) >= 0) ended = true;
    pollfd fds[2] = {{child.master, POLLIN, 0}, {reported ? -1 : child.fromChild, POLLIN, 0}};
    if (::poll(fds, 2, 20) <= 0) continue;
    char buf[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(child.master, buf, sizeof buf);
      if (n > 0) run.output.append(buf, static_cast<std::size_t>(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = ::read(child.fromChild, buf, sizeof buf);
      if (n > 0) {
        run.wrong.append(buf, static_cast<std::size_t>(n));
      } else {
        reported = true;
      }
    }
  }
  ptychild::Finish(child, ended, run.after);
  return run;
}

bool SameInputModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN];
}

std::string Named(int sig) { return std::string(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?"); }

// The process's open descriptors, with what each is open on.
std::set<std::string> OpenDescriptors() {
  std::set<std::string> open;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return open;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == ::dirfd(d)) continue;
    char target[256] = {};
    std::string path = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    open.insert(std::string(e->d_name) + " -> " + (n > 0 ? target : "?"));
  }
  ::closedir(d);
  return open;
}

std::string Listed(const std::set<std::string>& fds) {
  std::string s;
  for (const std::string& fd : fds) s += " [" + fd + "]";
  return s;
}

// The signals the terminal takes while it runs, as the program may have
// set them before it starts: a handler of its own, or ignored.
void MarkerHandler(int) {}

struct FoundAction {
  int sig;
  bool ignored;
};
constexpr FoundAction kFoundActions[] = {
    {SIGTERM, false}, {SIGHUP, true},  {SIGQUIT, false}, {SIGINT, false}, {SIGWINCH, false},
    {SIGCONT, false}, {SIGTSTP, true}, {SIGSEGV, false}, {SIGBUS, false}, {SIGFPE, false},
    {SIGILL, false},  {SIGABRT, false}, {SIGPIPE, false}};

void InstallFoundActions() {
  for (const FoundAction& f : kFoundActions) {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGUSR1);
    sa.sa_flags = SA_RESTART;
    if (f.ignored) {
      sa.sa_handler = SIG_IGN;
    } else {
      sa.sa_handler = MarkerHandler;
    }
    ::sigaction(f.sig, &sa, nullptr);
  }
}

struct sigaction ActionOf(int sig) {
  struct sigaction sa{};
  ::sigaction(sig, nullptr, &sa);
  return sa;
}

// Whether each signal has the action InstallFoundActions gave it; what
// differs goes to wrong, with when.
void CheckFoundActions(const char* when, std::string& wrong) {
  for (const FoundAction& f : kFoundActions) {
    struct sigaction sa = ActionOf(f.sig);
    auto expected = f.ignored ? SIG_IGN : MarkerHandler;
    if (sa.sa_handler != expected) {
      wrong += Named(f.sig) + ": not the handler found at the start " + when + "\n";
    } else if (!(sa.sa_flags & SA_RESTART) || !sigismember(&sa.sa_mask, SIGUSR1)) {
      wrong += Named(f.sig) + ": the handler's flags or mask changed " + when + "\n";
    }
  }
}

bool Start(std::string& wrong) {
  std::string why;
  if (plat::TerminalStart(plat::TerminalOptions{true}, plat::ReadHostConfig(), why)) return true;
  wrong += "the terminal did not start: " + why + "\n";
  return false;
}

TEST(TerminalSession, StopPutsBackTheSignalHandlersFoundAtTheStart) {
  ChildRun run = RunOnPty([](int, std::string& wrong) {
    InstallFoundActions();
    if (!Start(wrong)) return;
    for (const FoundAction& f : kFoundActions) {
      if (ActionOf(f.sig).sa_handler == (f.ignored ? SIG_IGN : MarkerHandler))
        wrong += Named(f.sig) + ": not taken while the terminal runs\n";
    }
    plat::Present();  // the screen drawn: every mode taken
    plat::TerminalStop();
    CheckFoundActions("after the stop", wrong);
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.wrong, "");
  EXPECT_NE(run.output.find("\x1b[?1036s"), std::string::npos) << "the screen was not drawn";
  EXPECT_TRUE(SameInputModes(run.after, run.before));
}

TEST(TerminalSession, StopClosesEveryDescriptorTheStartOpened) {
  // Twice over: the second session starts from what the first left.
  ChildRun run = RunOnPty([](int, std::string& wrong) {
    std::set<std::string> before = OpenDescriptors();
    for (int session = 1; session <= 2; ++session) {
      if (!Start(wrong)) return;
      plat::Present();
      plat::TerminalStop();
      std::set<std::string> after = OpenDescriptors();
      if (after != before) {
        wrong += "after stop " + std::to_string(session) + ":" + Listed(after) + "\nbefore the start:" +
                 Listed(before) + "\n";
      }
    }
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.wrong, "");
}

TEST(TerminalSession, AStartAfterAStopTakesTheTerminalAgain) {
  ChildRun run = RunOnPty([](int master, std::string& wrong) {
    InstallFoundActions();
    if (!Start(wrong)) return;
    plat::Present();
    plat::TerminalStop();
    termios atStop{};
    ::tcgetattr(STDIN_FILENO, &atStop);
    if (!Start(wrong)) return;
    termios raw{};
    ::tcgetattr(STDIN_FILENO, &raw);
    if (SameInputModes(raw, atStop)) wrong += "input not raw at the second start\n";
    if (ActionOf(SIGINT).sa_handler == MarkerHandler) wrong += "SIGINT not taken at the second start\n";
    plat::Present();
    // A key typed now is read as the first session's keys were.
    WriteAll(master, "a");
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ::poll(&p, 1, 5000);
    if (!plat::KeyPressed()) {
      wrong += "the key typed in the second session not seen\n";
    } else if (std::uint8_t k = plat::ReadKey(); k != 'a') {
      wrong += "the second session read key " + std::to_string(k) + ", not 'a'\n";
    }
    plat::TerminalStop();
    CheckFoundActions("after the second stop", wrong);
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.wrong, "");
  // Each session took the modes and gave them back.
  std::size_t first = run.output.find("\x1b[?1036s");
  ASSERT_NE(first, std::string::npos);
  std::size_t firstBack = run.output.find("\x1b[?1036r", first);
  ASSERT_NE(firstBack, std::string::npos) << "the first stop gave the modes not back";
  std::size_t second = run.output.find("\x1b[?1036s", firstBack);
  ASSERT_NE(second, std::string::npos) << "the second start drew nothing";
  EXPECT_NE(run.output.find("\x1b[?1006h", second), std::string::npos) << "mouse reporting not on again";
  EXPECT_NE(run.output.find("\x1b[?1036r", second), std::string::npos) << "the second stop gave the modes not back";
  EXPECT_TRUE(SameInputModes(run.after, run.before));
}

// A handler interrupts the program anywhere, between a failed call and its
// look at errno too.  The handlers write to a pipe that wakes the wait;
// with that pipe full, their write fails, which must not show in errno.
TEST(TerminalSession, SignalHandlersLeaveErrnoAsTheyFoundIt) {
  ChildRun run = RunOnPty([](int, std::string& wrong) {
    std::set<std::string> before = OpenDescriptors();
    if (!Start(wrong)) return;
    int filled = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      std::string target = "/proc/self/fd/" + std::to_string(fd);
      char link[256] = {};
      if (::readlink(target.c_str(), link, sizeof link - 1) <= 0) continue;
      if (before.count(std::to_string(fd) + " -> " + link)) continue;
      if (std::strncmp(link, "pipe:", 5) != 0) continue;
      int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || (flags & O_ACCMODE) != O_WRONLY) continue;
      ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
      char block[4096] = {};
      while (::write(fd, block, sizeof block) > 0) {
      }
      while (::write(fd, block, 1) > 0) {
      }
      ++filled;
    }
    if (filled == 0) wrong += "no pipe opened by the start to fill\n";
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGWINCH, SIGCONT, SIGTSTP}) {
      errno = EDOM;
      ::raise(sig);
      int after = errno;
      if (after != EDOM) wrong += Named(sig) + ": errno " + std::strerror(after) + " after the handler\n";
    }
    // What the handlers noted is not acted on: the stop gives the
    // terminal back without looking.
    plat::TerminalStop();
  });
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.wrong, "");
  EXPECT_TRUE(SameInputModes(run.after, run.before));
}

}  // namespace
