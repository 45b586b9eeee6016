// SPDX-License-Identifier: GPL-3.0-or-later
// A child process whose standard input and output are the terminal side of
// a new 80 x 25 pseudo-terminal (TERM=xterm-256color), for the tests of the
// real terminal backend: the test holds the other side and a pipe from the
// child.  Header-only.
#pragma once
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace ptychild {

inline void WriteAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t w = ::write(fd, s.data() + off, s.size() - off);
    if (w <= 0) return;
    off += static_cast<std::size_t>(w);
  }
}

struct Child {
  pid_t pid = -1;
  int master = -1;     // the test's side of the terminal
  int fromChild = -1;  // the read end of the child's pipe
  termios before{};    // the terminal's settings before the child ran
  bool Ok() const { return pid > 0; }
};

// Forks a child that runs body(master, toTest) on the terminal and ends
// with the exit code it returns.  Not Ok() when no terminal or pipe could
// be made.
inline Child Start(const std::function<int(int master, int toTest)>& body) {
  Child c;
  int slave = -1;
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (::openpty(&c.master, &slave, nullptr, nullptr, &ws) != 0) return c;
  ::tcgetattr(c.master, &c.before);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return c;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::dup2(slave, STDIN_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    ::setenv("TERM", "xterm-256color", 1);
    ::_exit(body(c.master, pipeFds[1]));
  }
  ::close(slave);
  ::close(pipeFds[1]);
  c.pid = pid;
  c.fromChild = pipeFds[0];
  return c;
}

// The exit code of a child that has ended (128 + signal for a signal), or
// -1 while it runs.
inline int Ended(const Child& c) {
  int status;
  if (::waitpid(c.pid, &status, WNOHANG) != c.pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Kills a child that has not ended, reads the terminal's settings as it
// left them, and closes the test's descriptors.
inline void Finish(Child& c, bool ended, termios& after) {
  if (!ended) {
    ::kill(c.pid, SIGKILL);
    ::waitpid(c.pid, nullptr, 0);
  }
  ::tcgetattr(c.master, &after);
  ::close(c.master);
  ::close(c.fromChild);
}

}  // namespace ptychild
