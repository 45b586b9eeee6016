// SPDX-License-Identifier: GPL-3.0-or-later
// The modem controller (device 3) on the real binary: ZELTRAN_COM2 names
// the slave side of a pseudo-terminal this test opened, and a thread on the
// master side plays a minimal controller.  A typed line goes out as the
// transmit command, one character at a time after the echo of the one
// before, and the break with the receive command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/pty_controller.h"
#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

using testpty::PtyController;

TEST(ControllerE2E, ATypedLineGoesToTheControllerCharacterByCharacter) {
  PtyController peer{PtyController::Options{30ms, false}};
  ASSERT_TRUE(peer.Ok());
  std::string tmpl = "/tmp/zeltran-e2e-controller-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  fs::path work = tmpl;
  fs::copy_file(fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT", work / "ZELTRAN.ZLT");
  // 125 cpm, 600 Hz, no spacing, controller and keying on COM2, device 3,
  // hidden text on, the alphabet "e".
  std::string cfg = {'\x00', '\x7D', '\x02', '\x58', '\x00', '\x00', '\x12', '\x03', '\x00', '\x00', '\x01', 'e'};
  std::ofstream(work / "ZELTRAN.CFG", std::ios::binary) << cfg;
  {
    SessionOptions o;
    o.env = {{"ZELTRAN_COM2", peer.SlavePath()}};
    TmuxSession s(work, o);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("\xe2\x96\x91"));
    s.SendText("x");
    ASSERT_TRUE(s.WaitForText(" cpm")) << s.Last().Dump();
    EXPECT_TRUE(peer.Received().empty());  // nothing is said to the controller unasked
    s.SendKeys({"F7"});
    ASSERT_TRUE(s.WaitForText(">>")) << s.Last().Dump();
    s.SendText("paris");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(peer.WaitReceived(10, kWait)) << peer.Received();
    ASSERT_TRUE(s.WaitFor([](const Screen& sc) { return sc.Trimmed(3) == "  paris"; })) << s.Last().Dump();
    s.SendKeys({"F10"});
    ASSERT_EQ(s.WaitExit(), 0) << s.Last().Dump();
  }
  EXPECT_EQ(peer.Received(), "x\rparis\x03r\r");
  // Each letter reaches the controller only after the echo of the one
  // before it; the break follows the echo of the last.
  std::vector<PtyController::Event> log = peer.Log();
  auto indexOf = [&](bool fromProgram, char c, std::size_t from) {
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].fromProgram == fromProgram && log[i].byte == c) return i;
    return log.size();
  };
  const std::string text = "paris";
  std::size_t at = indexOf(true, 'p', 0);
  ASSERT_LT(at, log.size());
  for (std::size_t k = 1; k <= text.size(); ++k) {
    std::size_t echo = indexOf(false, static_cast<char>(text[k - 1] - 0x20), at);
    char nextByte = k < text.size() ? text[k] : '\x03';
    std::size_t next = indexOf(true, nextByte, at + 1);
    ASSERT_LT(echo, log.size()) << "echo of " << text[k - 1];
    ASSERT_LT(next, log.size()) << static_cast<int>(nextByte);
    EXPECT_LT(echo, next) << static_cast<int>(nextByte);
    at = next;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
