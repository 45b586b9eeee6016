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

#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

// The controller: in command mode (at the start, after 03h) it takes lines
// and answers nothing; after the line "x" it echoes every printable byte
// upper-cased, a moment later, as it would once the character is sent.
class PtyController {
 public:
  struct Event {
    bool fromProgram;  // false: the controller's echo
    char byte;
  };

  PtyController() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    // Held open in raw mode, so that the master never reads as hung up and
    // nothing is echoed before the program takes the line.
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    if (::pipe(stop_) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~PtyController() {
    if (thread_.joinable()) {
      char b = 1;
      ssize_t r = ::write(stop_[1], &b, 1);
      (void)r;
      thread_.join();
    }
    for (int fd : {master_, slave_, stop_[0], stop_[1]})
      if (fd >= 0) ::close(fd);
  }

  bool Ok() const { return thread_.joinable(); }
  const std::string& SlavePath() const { return path_; }

  std::vector<Event> Log() {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }
  std::string Received() {
    std::string s;
    for (const Event& e : Log())
      if (e.fromProgram) s.push_back(e.byte);
    return s;
  }
  bool WaitReceived(std::size_t n, std::chrono::milliseconds timeout = kWait) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (Received().size() < n) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

 private:
  void Echo(char c) {
    std::lock_guard<std::mutex> lock(mu_);
    log_.push_back({false, c});
    ssize_t r = ::write(master_, &c, 1);
    (void)r;
  }

  void Run() {
    std::string line;
    bool transmitting = false;
    for (;;) {
      pollfd p[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      char buf[64];
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) {
        std::this_thread::sleep_for(10ms);
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        char c = buf[i];
        {
          std::lock_guard<std::mutex> lock(mu_);
          log_.push_back({true, c});
        }
        if (c == '\x03') {
          transmitting = false;
          line.clear();
        } else if (transmitting) {
          if (c >= 0x20 && c < 0x7F) {
            std::this_thread::sleep_for(30ms);
            Echo(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c);
          }
        } else if (c == '\r') {
          transmitting = line == "x";
          line.clear();
        } else {
          line.push_back(c);
        }
      }
    }
  }

  int master_ = -1, slave_ = -1;
  int stop_[2] = {-1, -1};
  std::string path_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Event> log_;
};

TEST(ControllerE2E, ATypedLineGoesToTheControllerCharacterByCharacter) {
  PtyController peer;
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
    ASSERT_TRUE(peer.WaitReceived(10)) << peer.Received();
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
