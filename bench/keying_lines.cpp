// SPDX-License-Identifier: GPL-3.0-or-later
// Device 4's keying edges: the program's sender keys DTR (RTS for the
// transmission) of a pseudo-terminal standing for COM2, each transmission
// from idle, at 60 and 250 cpm, with the sound output paced by the clock
// (none, wav:) and, with PULSE_SERVER set (scripts/with-pulse.sh), playing
// a stream on that server.  For every DTR edge the time at which the kernel
// returned from setting the line (CLOCK_MONOTONIC, recorded by the UART
// backend: a pseudo-terminal has no lines to read back) is compared with its
// ideal time, counted from the first edge of the transmission.  Prints the
// largest error and how late the changes were made after they were due.
// Asserts nothing.
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/sound_report_texts.h"
#include "platform/linux/sound_backend.h"
#include "platform/linux/uart.h"
#include "platform/port_models.h"
#include "platform/sound.h"
#include "tests/common/keyed_lines.h"

namespace {

void Run(const std::string& audio, const char* text, int cpm, int runs) {
  setenv("ZELTRAN_AUDIO", audio.c_str(), 1);
  plat::SoundInit(plat::ReadHostConfig());
  const std::string status = SoundLine(plat::SoundStatus());
  double maxMade = 0, maxDue = 0;
  std::vector<double> late;
  int bad = 0;
  for (int i = 0; i < runs; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // from idle
    const auto log = keytest::SendKeyed(text, cpm);
    const keytest::EdgeErrors e = keytest::CompareKeyed(log, text, cpm);
    if (!e.countMatches) {
      ++bad;
      continue;
    }
    maxMade = std::max(maxMade, e.maxMadeMs);
    maxDue = std::max(maxDue, e.maxDueMs);
    for (const plat::KeyedLineChange& c : log) late.push_back(static_cast<double>(c.ns - c.dueNs) / 1e6);
  }
  plat::SoundShutdown();
  std::sort(late.begin(), late.end());
  auto at = [&](double q) { return late.empty() ? 0.0 : late[static_cast<std::size_t>(q * static_cast<double>(late.size() - 1))]; };
  std::string mode = audio.rfind("wav:", 0) == 0 ? "wav:FILE" : audio;
  std::printf("  %-8s %3d cpm %-6s x%d: largest DTR edge error %.3f ms (due %.3f ms); made after due: median %.3f, "
              "p99 %.3f, max %.3f ms%s%s%s\n",
              mode.c_str(), cpm, text, runs, maxMade, maxDue, at(0.5), at(0.99), at(1.0),
              bad ? "  (edges missing in some runs)" : "", status.empty() ? "" : "  status: ", status.c_str());
}

}  // namespace

int main() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM3", "ZELTRAN_COM4"}) setenv(v, "none", 1);
  setenv("ZELTRAN_COM2", ttyname(slave), 1);
  plat::SetComDevices(plat::ReadHostConfig());
  plat::ResetPorts();
  Settings = SettingsState{};
  const char* tmp = std::getenv("TMPDIR");
  const std::string wav =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/zeltran-bench-keying-" + std::to_string(getpid()) + ".wav";
  std::printf("keying_lines: device 4, DTR edges against their ideal times (ms)\n");
  std::vector<std::string> outputs = {"none", "wav:" + wav};
  if (std::getenv("PULSE_SERVER")) outputs.push_back("pulse");
  for (const std::string& out : outputs) {
    Run(out, "PARIS", 60, 2);
    Run(out, "PARIS PARIS", 250, 5);
  }
  std::printf("  (the thread that makes the changes %s the real-time class)\n",
              plat::KeyingInRealTime() ? "ran in" : "could not get");
  unlink(wav.c_str());
  plat::ReleaseUarts();
  close(slave);
  close(master);
  return 0;
}
