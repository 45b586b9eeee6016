// SPDX-License-Identifier: GPL-3.0-or-later
// The game port of the real backend reading joystick events (struct
// js_event) from a FIFO that stands in for the joystick device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gameport.h"
#include "platform/linux/gameport_backend.h"

namespace fs = std::filesystem;

namespace {

class GamePortFifo : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zeltran-js-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fifo_ = (dir_ / "js0").string();
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    // Held open for reading and writing so the backend's open does not wait
    // and the pipe never reads as ended.
    keep_ = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(keep_, 0);
    ::setenv("ZELTRAN_GAMEPORT", fifo_.c_str(), 1);
    plat::GamePortStart(plat::ReadHostConfig());
  }
  void TearDown() override {
    plat::GamePortStop();
    ::unsetenv("ZELTRAN_GAMEPORT");
    if (keep_ >= 0) ::close(keep_);
    fs::remove_all(dir_);
  }
  void Event(std::uint8_t type, std::uint8_t number, std::int16_t value) {
    js_event e{};
    e.type = type;
    e.number = number;
    e.value = value;
    ASSERT_EQ(::write(keep_, &e, sizeof e), static_cast<ssize_t>(sizeof e));
  }
  fs::path dir_;
  std::string fifo_;
  int keep_ = -1;
};

TEST_F(GamePortFifo, ButtonsBecomeSwitchesAndAxesAreIgnored) {
  EXPECT_GE(plat::GamePortFd(), 0);
  EXPECT_EQ(plat::GamePortSwitches(), 15);
  Event(JS_EVENT_BUTTON | JS_EVENT_INIT, 0, 0);  // the initial state: open
  Event(JS_EVENT_AXIS, 0, 12000);
  EXPECT_EQ(plat::GamePortSwitches(), 15);
  Event(JS_EVENT_BUTTON, 0, 1);  // switch 0 closed
  EXPECT_TRUE(plat::PollGamePort());
  EXPECT_EQ(plat::GamePortSwitches(), 14);
  Event(JS_EVENT_BUTTON, 2, 1);
  EXPECT_EQ(plat::GamePortSwitches(), 10);
  Event(JS_EVENT_BUTTON, 7, 1);  // beyond the four switches
  EXPECT_EQ(plat::GamePortSwitches(), 10);
  Event(JS_EVENT_BUTTON, 0, 0);
  Event(JS_EVENT_BUTTON, 2, 0);
  EXPECT_EQ(plat::GamePortSwitches(), 15);
}

TEST_F(GamePortFifo, AMissingDeviceReadsAsNothingPressed) {
  plat::GamePortStop();
  ::setenv("ZELTRAN_GAMEPORT", (dir_ / "absent").c_str(), 1);
  plat::GamePortStart(plat::ReadHostConfig());
  EXPECT_EQ(plat::GamePortFd(), -1);
  EXPECT_EQ(plat::GamePortSwitches(), 15);
  plat::GamePortStop();
  ::setenv("ZELTRAN_GAMEPORT", "none", 1);
  plat::GamePortStart(plat::ReadHostConfig());
  EXPECT_EQ(plat::GamePortSwitches(), 15);
}

}  // namespace
