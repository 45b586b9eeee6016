// SPDX-License-Identifier: GPL-3.0-or-later
// The paddle keyer's cost: it reads the paddles every millisecond while it
// keys, each read a one-millisecond wait on the sound timeline.  A squeeze
// held for a few seconds on a FIFO standing in for the joystick device, at
// 100 cpm, keyed through the keyer (iambic B) and through the plain paddle
// (one element a poll, the dash paddle held), with the sound output given
// by ZELTRAN_AUDIO (default none; wav:PATH, or with PULSE_SERVER set,
// pulse).  Prints the CPU time of the whole process per second keyed for
// each.  Asserts nothing.
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/learning_options.h"
#include "core/settings.h"
#include "morse/manual_key.h"
#include "morse/tone_output.h"
#include "platform/host.h"
#include "platform/linux/gameport_backend.h"
#include "platform/linux/sound_backend.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Button(int fd, int number, bool closed) {
  js_event e{};
  e.type = JS_EVENT_BUTTON;
  e.number = static_cast<std::uint8_t>(number);
  e.value = closed ? 1 : 0;
  if (::write(fd, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) std::perror("write");
}

double Run(int fd, KeyerMode mode, double seconds) {
  Settings.paddle = true;
  LearningOptions.keyer = mode;
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  Button(fd, 0, true);
  if (mode != KeyerMode::kOff) Button(fd, 1, true);
  std::thread release([&] {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    Button(fd, 0, false);
    Button(fd, 1, false);
  });
  while (Clock::now() < start + std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 600)) {
    PollManualKey();
    if (GamePortButtons() == 15) plat::Delay(2);
  }
  release.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return (CpuSeconds() - cpu0) / wall;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/zeltran-bench-keyer-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const std::filesystem::path js = std::filesystem::path(tmpl) / "js0";
  if (::mkfifo(js.c_str(), 0600) != 0) return 1;
  const int fd = ::open(js.c_str(), O_RDWR | O_NONBLOCK);
  ::setenv("ZELTRAN_GAMEPORT", js.c_str(), 1);
  if (std::getenv("ZELTRAN_AUDIO") == nullptr) ::setenv("ZELTRAN_AUDIO", "none", 1);
  plat::GamePortStart(plat::ReadHostConfig());
  plat::SoundInit(plat::ReadHostConfig());
  Settings = SettingsState{};
  InitMorseEngine();
  Settings.device = 1;
  Settings.toneHz = 600;
  Settings.dotMs = 60;
  std::printf("audio %s, 100 cpm, 5 s keyed each\n", std::getenv("ZELTRAN_AUDIO"));
  const double plain = Run(fd, KeyerMode::kOff, 5);
  const double keyer = Run(fd, KeyerMode::kIambicB, 5);
  std::printf("plain paddle, dash held:   %.2f %% of a core\n", 100 * plain);
  std::printf("keyer iambic B, squeezed:  %.2f %% of a core\n", 100 * keyer);
  plat::SoundShutdown();
  plat::GamePortStop();
  ::close(fd);
  std::filesystem::remove_all(tmpl);
  return 0;
}
