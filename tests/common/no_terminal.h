// SPDX-License-Identifier: GPL-3.0-or-later
// The real binary run as a command-line mode would be from a script: no
// terminal at all (no TERM, a session of its own), standard input from
// /dev/null, output to files, and the devices pointed at files in the
// folder, so that any use of them leaves a trace a test can look for.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testenv {

struct Outcome {
  int code = -1;
  std::string out, err;
};

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `binary` with `args` in `dir`; "out" and "err" there keep what it
// printed.
inline Outcome RunWithoutTerminal(const std::string& binary, const std::filesystem::path& dir,
                                  std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    ::setsid();  // no controlling terminal
    ::unsetenv("TERM");
    ::setenv("ZELTRAN_AUDIO", ("wav:" + (dir / "sound.wav").string()).c_str(), 1);
    ::setenv("ZELTRAN_COM2", (dir / "com2").c_str(), 1);
    ::setenv("ZELTRAN_GAMEPORT", (dir / "js0").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome o;
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = Slurp(dir / "out");
  o.err = Slurp(dir / "err");
  return o;
}

}  // namespace testenv
