// SPDX-License-Identifier: GPL-3.0-or-later
// Device 4 through the real backend: the program's sender keys DTR (RTS for
// the transmission) of a pseudo-terminal standing for COM2, with the sound
// output paced by the clock (none, wav:).  Every DTR edge is where the
// element timing puts it, counted from the first edge of the transmission.
// What is checked is when each change was due and when the kernel returned
// from making it: a pseudo-terminal has no modem lines to read back.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "platform/linux/sound_backend.h"
#include "platform/linux/uart.h"
#include "platform/port_models.h"
#include "tests/common/keyed_lines.h"

namespace {

class KeyingLines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM3", "ZELTRAN_COM4"}) ::setenv(v, "none", 1);
    ::setenv("ZELTRAN_COM2", ::ttyname(slave_), 1);
    plat::SetComDevices(plat::ReadHostConfig());
    plat::ReleaseUarts();
    plat::ResetPorts();
    Settings = SettingsState{};
  }
  void TearDown() override {
    plat::SoundShutdown();
    plat::ReleaseUarts();
    ::unsetenv("ZELTRAN_AUDIO");
    for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM2", "ZELTRAN_COM3", "ZELTRAN_COM4"}) ::setenv(v, "none", 1);
    plat::SetComDevices(plat::ReadHostConfig());
    ::close(slave_);
    ::close(master_);
    if (!wav_.empty()) ::unlink(wav_.c_str());
  }
  int master_ = -1, slave_ = -1;
  std::string wav_;
};

// Two speeds on each clock-paced output, each transmission from idle: every
// change is due exactly where the elements put it (made at once, as the
// waits ended, they were 1-6 ms off), and none is made before it is due.
// How soon after that the kernel has made it depends on the machine's load:
// bench/keying_lines prints it.
TEST_F(KeyingLines, EveryDtrEdgeIsWhereTheElementsPutIt) {
  struct Case {
    const char* audio;
    const char* text;
    int cpm;
  };
  const Case cases[] = {{"none", "EN", 60}, {"none", "PARIS", 250}, {"wav", "EN", 60}, {"wav", "PARIS", 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.cpm) + " cpm, ZELTRAN_AUDIO=" + c.audio);
    if (std::string(c.audio) == "wav") {
      const char* dir = std::getenv("TMPDIR");
      wav_ = std::string(dir && *dir ? dir : "/tmp") + "/zeltran-keying-" + std::to_string(getpid()) + ".wav";
      ::setenv("ZELTRAN_AUDIO", ("wav:" + wav_).c_str(), 1);
    } else {
      ::setenv("ZELTRAN_AUDIO", c.audio, 1);
    }
    plat::SoundInit(plat::ReadHostConfig());
    // From idle, as a transmission starts at the prompt.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto log = keytest::SendKeyed(c.text, c.cpm);
    const keytest::EdgeErrors e = keytest::CompareKeyed(log, c.text, c.cpm);
    ASSERT_TRUE(e.countMatches) << e.edges << " DTR edges, expected " << e.expected;
    EXPECT_TRUE(e.rtsAround);
    EXPECT_LT(e.maxDueMs, 0.01);
    for (const plat::KeyedLineChange& l : log) EXPECT_GE(l.ns, l.dueNs);
    plat::SoundShutdown();
  }
}

}  // namespace
