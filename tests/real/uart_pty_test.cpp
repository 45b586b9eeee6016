// SPDX-License-Identifier: GPL-3.0-or-later
// The real backend's UART over a pseudo-terminal: the serial driver and the
// controller commands run in this process with ZELTRAN_COM2 naming the
// slave side, and a peer thread on the master side plays a minimal
// controller.  Checks the line settings given to the tty, the exact bytes
// sent, and the receive thread's way into the ring through the handler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "morse/tone_output.h"
#include <sys/ioctl.h>

#include "core/output_device.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/gameport.h"
#include "platform/keyboard.h"
#include "platform/linux/gameport_backend.h"
#include "platform/linux/uart.h"
#include "platform/port_models.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "serial/controller.h"
#include "serial/serial_port.h"
#include "tests/common/pty_controller.h"
#include "tests/real/modem_lines.h"
#include "training/playback.h"

using namespace std::chrono_literals;

namespace {

using testpty::PtyController;

// Names path as COM2 and no device for the other ports: never this
// machine's own serial ports.
void UseCom2(const std::string& path) {
  for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM3", "ZELTRAN_COM4"}) ::setenv(v, "none", 1);
  ::setenv("ZELTRAN_COM2", path.c_str(), 1);
  plat::SetComDevices(plat::ReadHostConfig());
}

// COM2 on the slave side of a pseudo-terminal with a controller on the
// master side, the ports and the serial driver as at the start, and the
// default settings.
class Com2Pty : public ::testing::Test {
 protected:
  explicit Com2Pty(bool greetsStar) : peer_(PtyController::Options{20ms, greetsStar}) {}
  void SetUp() override {
    ASSERT_TRUE(peer_.Ok());
    UseCom2(peer_.SlavePath());
    plat::ReleaseUarts();
    plat::ResetPorts();
    ResetSerialState();
    Settings = SettingsState{};
  }
  void TearDown() override {
    SerialClose();
    ResetSerialState();
    plat::ReleaseUarts();
    for (const char* v : {"ZELTRAN_COM1", "ZELTRAN_COM2", "ZELTRAN_COM3", "ZELTRAN_COM4"}) ::setenv(v, "none", 1);
    plat::SetComDevices(plat::ReadHostConfig());
  }
  PtyController peer_;
};

// The far side of the line also greets "*" with "cmd:".
class UartPty : public Com2Pty {
 protected:
  UartPty() : Com2Pty(true) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Com2Pty::SetUp());
    plat::ResetKeyboard();
    plat::ResetConsole();
    Settings.device = kModemController;
    Settings.dotMs = 25;
    ASSERT_TRUE(SerialOpen(2, 9600));
  }
  static std::string Row(int row) {
    std::string s;
    const std::uint8_t* v = plat::ActiveVideo() + 2 * (row - 1) * plat::kScreenCols;
    for (int i = 0; i < plat::kScreenCols; ++i) s.push_back(static_cast<char>(v[2 * i]));
    return s;
  }
  // Where byte, sent by the program or by the controller, last stands in
  // the log (0 when nowhere).
  static std::size_t LastAt(const std::vector<PtyController::Event>& log, bool fromProgram, char byte) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
      if (log[i].fromProgram == fromProgram && log[i].byte == byte) at = i;
    return at;
  }
  static bool WaitCount(int n) {
    auto end = std::chrono::steady_clock::now() + 10s;
    while (SerialState.count.load() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
};

TEST_F(UartPty, OpenGivesTheTty9600RawBytesAndNoFlowControlOfItsOwn) {
  termios t{};
  ASSERT_EQ(::tcgetattr(peer_.Slave(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  // A pseudo-terminal reports no modem lines: CTS, DSR and DCD read as up.
  EXPECT_EQ(plat::PortIn(0x2FE) & 0xF0, 0xB0);
  EXPECT_EQ(plat::PortIn(0x2FD) & 0x60, 0x60);
  // A later line setting reaches the tty too: 2 stop bits at 1200 baud (a
  // pseudo-terminal keeps 8 data bits without parity whatever it is told).
  plat::PortOut(0x2FB, 0x87);
  plat::PortOut(0x2F8, 0x60);
  plat::PortOut(0x2F9, 0x00);
  plat::PortOut(0x2FB, 0x07);
  ASSERT_EQ(::tcgetattr(peer_.Slave(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B1200));
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
}

TEST_F(UartPty, BytesFromTheLineReachTheRingThroughTheHandler) {
  std::uint64_t served = plat::InterruptsServed();
  peer_.Send("hello, controller");
  ASSERT_TRUE(WaitCount(17));
  std::string got;
  while (SerialAvailable()) got.push_back(static_cast<char>(SerialRead()));
  EXPECT_EQ(got, "hello, controller");
  EXPECT_EQ(plat::InterruptsServed() - served, 17u);

  // While interrupts are off nothing is served and nothing is lost: the
  // bytes wait on the line until they are enabled again.
  plat::DisableInterrupts();
  peer_.Send("abc");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(SerialState.count.load(), 0);
  plat::EnableInterrupts();
  ASSERT_TRUE(WaitCount(3));
  got.clear();
  while (SerialAvailable()) got.push_back(static_cast<char>(SerialRead()));
  EXPECT_EQ(got, "abc");

  // XOFF holds the next byte until XON comes.
  peer_.Send("\x13");
  auto end = std::chrono::steady_clock::now() + 10s;
  while (!SerialState.xoffReceived.load() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(SerialState.xoffReceived.load());
  std::thread xon([this] {
    std::this_thread::sleep_for(200ms);
    peer_.Send("\x11");
  });
  SerialWrite('q');
  xon.join();
  ASSERT_TRUE(peer_.WaitReceived(1));
  std::vector<PtyController::Event> log = peer_.Log();
  EXPECT_GT(LastAt(log, true, 'q'), LastAt(log, false, '\x11'));
}

TEST_F(UartPty, CtrlF9SendsItsBytesAndShowsTheAnswer) {
  plat::Window(1, 1, 80, 25);
  plat::ClrScr();
  ControllerInit();
  ASSERT_TRUE(peer_.WaitReceived(12)) << peer_.Received();
  EXPECT_EQ(peer_.Received(), "*\x03mo\reas on\r");
  EXPECT_EQ(Row(1).substr(0, 5), "cmd: ");
  // The answer to "*" came before the break: the program waited to show it.
  std::vector<PtyController::Event> log = peer_.Log();
  EXPECT_GT(LastAt(log, true, '\x03'), LastAt(log, false, ':'));
}

TEST_F(UartPty, ATypedLineGoesOutCharacterByCharacterAfterEachEcho) {
  for (char c : std::string("Paris\r")) plat::PushKey(static_cast<std::uint8_t>(c), c == '\r' ? 0x1C : 0);
  SendTypedText();
  ASSERT_TRUE(peer_.WaitReceived(10));
  EXPECT_EQ(peer_.Received(), "x\rParis\x03r\r");
  // Each character after the first reaches the controller only after the
  // echo of the one before it.
  std::vector<PtyController::Event> log = peer_.Log();
  auto indexOf = [&](bool fromProgram, char c, std::size_t from) {
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].fromProgram == fromProgram && log[i].byte == c) return i;
    return log.size();
  };
  const std::string text = "Paris";
  std::size_t at = indexOf(true, 'P', 0);
  for (std::size_t k = 1; k < text.size(); ++k) {
    char previous = text[k - 1];
    std::size_t echo = indexOf(false, previous >= 'a' ? static_cast<char>(previous - 0x20) : previous, at);
    std::size_t next = indexOf(true, text[k], at + 1);
    ASSERT_LT(next, log.size()) << text[k];
    EXPECT_LT(echo, next) << text[k];
    at = next;
  }
  EXPECT_FALSE(SerialAvailable());  // the echoes were taken by the sender
}

// DTR and RTS of the port behind COM2, through the stand-in for a serial
// port's modem lines (modem_lines.h): the kernel raises both at every open.
class ModemLinesPty : public Com2Pty {
 protected:
  static constexpr int kDtr = TIOCM_DTR, kRts = TIOCM_RTS;
  ModemLinesPty() : Com2Pty(false) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Com2Pty::SetUp());
    InitMorseEngine();  // device 4 keys the lines of 2F8h, COM2
    // No hang-up at close (stty -hupcl): the lines stay as the program
    // leaves them.
    termios t{};
    ASSERT_EQ(::tcgetattr(peer_.Slave(), &t), 0);
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    ASSERT_EQ(::tcsetattr(peer_.Slave(), TCSANOW, &t), 0);
    modemlines::Watch(peer_.SlavePath());
  }
  void TearDown() override {
    Com2Pty::TearDown();
    modemlines::Watch("");
  }
  // The steps after the open: the first must take DTR and RTS down.
  static void ExpectLoweredRightAfterTheOpen() {
    std::vector<modemlines::Step> steps = modemlines::Steps();
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0].what, "open");
    EXPECT_EQ(steps[1].what, "TIOCMBIC");
    EXPECT_EQ(steps[1].lines, 0);
  }
};

TEST_F(ModemLinesPty, OpeningThePortKeysNothingAndTheExitLeavesTheLinesDown) {
  ASSERT_TRUE(SerialOpen(2, 9600));
  ExpectLoweredRightAfterTheOpen();
  EXPECT_EQ(modemlines::Lines(), 0);
  std::vector<modemlines::Step> steps = modemlines::Steps();
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i].lines, 0) << i << " " << steps[i].what;
  // Reading the modem status raises nothing; SerialWrite raises both.
  plat::PortIn(0x2FE);
  EXPECT_EQ(modemlines::Lines(), 0);
  SerialWrite('a');
  EXPECT_EQ(modemlines::Lines(), kDtr | kRts);
  ASSERT_TRUE(peer_.WaitReceived(1));
  // SerialClose leaves them as they are; the program's end takes them down.
  SerialClose();
  EXPECT_EQ(modemlines::Lines(), kDtr | kRts);
  plat::ReleaseUarts();
  EXPECT_EQ(modemlines::OpenCount(), 0);
  EXPECT_EQ(modemlines::Lines(), 0);
}

TEST_F(ModemLinesPty, APortAtSpeedZeroIsNotKeyedWhenItsSpeedIsSet) {
  // The kernel raises DTR and RTS when a port's speed leaves 0.
  termios t{};
  ASSERT_EQ(::tcgetattr(peer_.Slave(), &t), 0);
  ::cfsetospeed(&t, B0);
  ::cfsetispeed(&t, B0);
  ASSERT_EQ(::tcsetattr(peer_.Slave(), TCSANOW, &t), 0);
  ASSERT_TRUE(SerialOpen(2, 9600));
  ASSERT_EQ(::tcgetattr(peer_.Slave(), &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(modemlines::Lines(), 0);
}

TEST_F(ModemLinesPty, DeviceFourRaisesOnlyTheLineItKeys) {
  // The keying port is opened by the first keying, not by the driver.
  Settings.device = kKeyingLines;
  BeginTransmission();
  ExpectLoweredRightAfterTheOpen();
  EXPECT_EQ(modemlines::Lines(), kRts);
  SetDtr(true);
  EXPECT_EQ(modemlines::Lines(), kDtr | kRts);
  SetDtr(false);
  EXPECT_EQ(modemlines::Lines(), kRts);
  EndTransmission();
  EXPECT_EQ(modemlines::Lines(), 0);
  // Stopped in the middle of a transmission, the program leaves nothing keyed.
  BeginTransmission();
  SetDtr(true);
  plat::ReleaseUarts();
  EXPECT_EQ(modemlines::Lines(), 0);
}

TEST_F(ModemLinesPty, TheGamePortsSerialLinesFeedTheKeyWhileTheProgramRuns) {
  ::setenv("ZELTRAN_GAMEPORT", ("serial:" + peer_.SlavePath()).c_str(), 1);
  plat::GamePortStart(plat::ReadHostConfig());
  EXPECT_EQ(modemlines::Lines(), kDtr | kRts);
  EXPECT_EQ(plat::GamePortSwitches(), 12);  // the stand-in reports CTS and DSR up
  plat::GamePortStop();
  ::unsetenv("ZELTRAN_GAMEPORT");
  EXPECT_EQ(modemlines::OpenCount(), 0);
  EXPECT_EQ(modemlines::Lines(), 0);
}

// A port whose device refuses what the program asks of it (an adapter
// pulled out: EIO) is told once for each kind, line settings and modem
// lines, whatever the program asks of it after; a port that takes it all
// tells nothing.
struct Refusing {
  const char* name;
  bool settings;
  bool lines;
  bool fromTheKeying;  // the refusals start once the port is open and set
};

void PrintTo(const Refusing& c, std::ostream* os) { *os << c.name; }

class RefusingPort : public ModemLinesPty, public ::testing::WithParamInterface<Refusing> {};

TEST_P(RefusingPort, EachRefusalIsToldOnce) {
  const Refusing& c = GetParam();
  if (!c.fromTheKeying) modemlines::Refuse(c.settings, c.lines, EIO);
  // The driver opens the port (settings at the open, then the speed and
  // format), then device 4 keys it.
  ASSERT_TRUE(SerialOpen(2, 9600));
  SerialWrite('a');
  if (c.fromTheKeying) modemlines::Refuse(c.settings, c.lines, EIO);
  Settings.device = kKeyingLines;
  BeginTransmission();
  SetDtr(true);
  SetDtr(false);
  EndTransmission();
  std::vector<plat::PortRefusal> told;
  for (plat::PortRefusal r = plat::TakePortRefusal(); r.com != 0; r = plat::TakePortRefusal()) told.push_back(r);
  ASSERT_EQ(told.size(), static_cast<std::size_t>(c.settings) + static_cast<std::size_t>(c.lines));
  for (const plat::PortRefusal& r : told) {
    EXPECT_EQ(r.com, 2);
    EXPECT_EQ(r.device, peer_.SlavePath());
    EXPECT_EQ(r.reason, std::strerror(EIO));
  }
  if (c.settings) {
    EXPECT_FALSE(told.front().modemLines);
  }
  if (c.lines) {
    EXPECT_TRUE(told.back().modemLines);
  }
  // Asked again, the port refuses again; it is not told again.
  plat::PortOut(0x2FB, 0x87);
  plat::PortOut(0x2F8, 0x60);
  plat::PortOut(0x2FB, 0x07);
  BeginTransmission();
  SetDtr(true);
  EndTransmission();
  EXPECT_EQ(plat::TakePortRefusal().com, 0);
}

INSTANTIATE_TEST_SUITE_P(, RefusingPort,
                         ::testing::Values(Refusing{"TakesEverything", false, false, false},
                                           Refusing{"RefusesTheLineSettings", true, false, false},
                                           Refusing{"RefusesTheModemLines", false, true, false},
                                           Refusing{"RefusesBoth", true, true, false},
                                           Refusing{"RefusesTheKeyingOnly", false, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A pseudo-terminal has no modem lines at all (ENOTTY): that is no refusal.
TEST_F(UartPty, APortWithoutModemLinesRefusesNothing) {
  Settings.device = kKeyingLines;
  BeginTransmission();
  SetDtr(true);
  SetDtr(false);
  EndTransmission();
  plat::PortOut(0x2FB, 0x87);
  plat::PortOut(0x2F8, 0x0C);
  plat::PortOut(0x2FB, 0x03);
  EXPECT_EQ(plat::TakePortRefusal().com, 0);
}

TEST(UartAbsent, AMissingOrNoneDeviceIsAnAbsentUartAndNothingWaits) {
  for (const char* path : {"none", "/nonexistent/zeltran-tty"}) {
    UseCom2(path);
    plat::ReleaseUarts();
    plat::ResetPorts();
    ResetSerialState();
    EXPECT_TRUE(SerialOpen(2, 9600)) << path;
    EXPECT_EQ(plat::PortIn(0x2FD), 0xFF) << path;
    EXPECT_EQ(plat::PortIn(0x2FE), 0xFF) << path;
    SerialWrite('a');  // CTS and the transmitter read as ready: nothing waits
    EXPECT_FALSE(SerialStalls.write) << path;
    EXPECT_FALSE(SerialAvailable());
    SerialClose();
    plat::ReleaseUarts();
  }
  ::setenv("ZELTRAN_COM2", "none", 1);
  plat::SetComDevices(plat::ReadHostConfig());
}

}  // namespace
