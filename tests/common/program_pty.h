// SPDX-License-Identifier: GPL-3.0-or-later
// Starts the real binary on a pseudo-terminal, for the tests and benchmarks
// that drive it as a user's terminal does.
#pragma once
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/quiet_devices.h"

namespace testenv {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The binary on a new pseudo-terminal of 80x25, started in dir with none of
// this machine's own devices and then the variables env.  Returns its pid
// (-1 when no terminal could be had) and the master side in *master.
inline pid_t StartOnPty(const std::filesystem::path& dir, const EnvVars& env, int* master) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  pid_t pid = ::forkpty(master, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    UseNoOwnDevices();
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(ZELTRAN_BINARY, ZELTRAN_BINARY, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  return pid;
}

}  // namespace testenv
