// The real terminal backend on a pseudo-terminal: what the binary sends,
// and that it gives the terminal back as it found it on every way out.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include "tests/common/quiet_devices.h"

namespace fs = std::filesystem;

namespace {

std::string TaggedCatalogue() {
  std::string s;
  for (int i = 1; i <= 70; ++i) s += "<" + std::to_string(i) + ">\r\n";
  return s;
}

class PtyProgram {
 public:
  PtyProgram(const fs::path& dir, int cols, int rows, std::initializer_list<const char*> args = {}) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
    // The settings the program finds, read before it can change them: read
    // after the fork, they were now and then the program's raw mode.
    ::tcgetattr(slave, &initial_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(master_);
      if (::login_tty(slave) != 0) ::_exit(122);
      if (::chdir(dir.c_str()) != 0) ::_exit(120);
      testenv::UseNoOwnDevices();
      std::vector<const char*> argv{ZELTRAN_BINARY};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(nullptr);
      ::execv(ZELTRAN_BINARY, const_cast<char* const*>(argv.data()));
      ::_exit(121);
    }
    ::close(slave);
  }
  ~PtyProgram() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  void Send(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  // Reads output until it contains text or the program has ended.
  bool ReadUntil(const std::string& text, int timeoutMs = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!ReadSome(50)) {
        if (exited_) return output_.find(text) != std::string::npos;
      }
    }
    return true;
  }

  int Wait(int timeoutMs = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!exited_ && std::chrono::steady_clock::now() < end) ReadSome(20);
    while (ReadSome(20)) {
    }
    return exited_ ? code_ : -1;
  }

  void Resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &ws);
    ::kill(pid_, SIGWINCH);
  }

  void Signal(int sig) { ::kill(pid_, sig); }

  const std::string& Output() const { return output_; }
  termios Initial() const { return initial_; }
  termios Now() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }

 private:
  bool ReadSome(int ms) {
    if (!exited_) {
      int status;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int code_ = -1;
  std::string output_;
  termios initial_{};
};

class TerminalPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("NO_COLOR");
    ::unsetenv("ZELTRAN_VIDEO");
    char tmpl[] = "/tmp/zeltran-pty-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "ZELTRAN.ZLT", std::ios::binary) << TaggedCatalogue();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

bool SameInputModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_cc[VMIN] == b.c_cc[VMIN];
}

constexpr char kF10[] = "\x1b[21~";

TEST_F(TerminalPty, DrawsTheScreenAndGivesTheTerminalBackAtTheEnd) {
  PtyProgram p(dir_, 80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91")) << "logo bands (light shade) not drawn";
  EXPECT_NE(p.Output().find("\x1b[?1006h"), std::string::npos) << "mouse reporting not on";
  EXPECT_FALSE(SameInputModes(p.Now(), p.Initial())) << "input not raw while running";
  p.Send("x");
  ASSERT_TRUE(p.ReadUntil("Zeltran"));
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  p.Send(kF10);
  EXPECT_EQ(p.Wait(), 0);
  const std::string& out = p.Output();
  std::size_t off = out.rfind("\x1b[?1000l");
  ASSERT_NE(off, std::string::npos) << "mouse reporting not switched off";
  EXPECT_NE(out.find("\x1b[?25h", off), std::string::npos) << "cursor not shown again";
  EXPECT_NE(out.find("\x1b[?7h", off), std::string::npos) << "autowrap not restored";
  EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
  // No alternate screen is used, so the farewell stays on the terminal.
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
}

TEST_F(TerminalPty, AMissingCatalogueLeavesTheTerminalUntouched) {
  fs::remove(dir_ / "ZELTRAN.ZLT");
  PtyProgram p(dir_, 80, 25);
  EXPECT_EQ(p.Wait(), 2);
  // The error line goes to stderr, which is the terminal here: it is the
  // only thing written, with no escape sequence at all.
  EXPECT_EQ(p.Output().find('\x1b'), std::string::npos) << p.Output();
  EXPECT_NE(p.Output().find("ZELTRAN.ZLT"), std::string::npos);
  EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
}

TEST_F(TerminalPty, SignalsThatEndTheProgramRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    PtyProgram p(dir_, 80, 25);
    ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
    p.Signal(sig);
    EXPECT_EQ(p.Wait(), 128 + sig);
    EXPECT_NE(p.Output().rfind("\x1b[?1000l"), std::string::npos) << sig;
    EXPECT_TRUE(SameInputModes(p.Now(), p.Initial())) << sig;
  }
}

TEST_F(TerminalPty, CtrlCEndsWith255AndRestores) {
  PtyProgram p(dir_, 80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
  p.Send("x");
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  p.Send("\x03");
  EXPECT_EQ(p.Wait(), 255);
  EXPECT_NE(p.Output().find("^C"), std::string::npos);
  EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
}

TEST_F(TerminalPty, CtrlCStopsALineThatIsBeingSent) {
  // A typed line cannot be stopped by a key, but Ctrl-C ends the program at
  // the next screen write, in the middle of the line.
  PtyProgram p(dir_, 80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
  p.Send("x");
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  p.Send("\x1b[18~");  // F7
  ASSERT_TRUE(p.ReadUntil(">>"));
  p.Send("abcdefghijklmnopqrstuvwxyz\r");
  ASSERT_TRUE(p.ReadUntil("b"));
  p.Send("\x03");
  EXPECT_EQ(p.Wait(), 255);
  EXPECT_NE(p.Output().find("^C"), std::string::npos);
  EXPECT_EQ(p.Output().find("xyz"), p.Output().rfind("xyz")) << "the whole line was sent";
  EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
}

TEST_F(TerminalPty, CtrlCEndsAtOnceWhileAPointerButtonIsHeld) {
  // A left press that is never released, where the program then waits for
  // the release: at the logo, and on the frame row, which opens the help.
  for (bool atPrompt : {false, true}) {
    SCOPED_TRACE(atPrompt ? "frame row" : "logo");
    PtyProgram p(dir_, 80, 25);
    ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
    if (atPrompt) {
      p.Send("x");
      ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
    }
    p.Send("\x1b[<0;41;14M");
    // Ctrl-C comes once the program waits for the release (sent with the
    // press, the next look at the keys would take it).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    p.Send("\x03");
    EXPECT_EQ(p.Wait(), 255) << "-1: the program waited for the release";
    EXPECT_NE(p.Output().find("^C"), std::string::npos);
    EXPECT_NE(p.Output().rfind("\x1b[?1000l"), std::string::npos) << "mouse reporting left on";
    EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
  }
}

TEST_F(TerminalPty, ASmallTerminalAsksToBeEnlargedAndRedrawsWhenItIs) {
  PtyProgram p(dir_, 60, 20);
  ASSERT_TRUE(p.ReadUntil("Please enlarge the terminal to 80 x 25"));
  EXPECT_EQ(p.Output().find("\xe2\x96\x91"), std::string::npos);
  p.Resize(80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91")) << "not redrawn after the resize";
  p.Send(kF10);  // the logo takes any key; F10 at the prompt then ends it
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  p.Send(kF10);
  EXPECT_EQ(p.Wait(), 0);
}

TEST_F(TerminalPty, MonochromeWhenColourIsRefused) {
  // With NO_COLOR the program runs in the monochrome mode: no colour is
  // sent, the frame is drawn in reverse video.
  ::setenv("NO_COLOR", "1", 1);
  PtyProgram p(dir_, 80, 25);
  ::unsetenv("NO_COLOR");
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
  p.Send("x");
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  p.Send(kF10);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Output().find("\x1b[0;3"), std::string::npos);
  EXPECT_EQ(p.Output().find("\x1b[0;9"), std::string::npos);
  EXPECT_NE(p.Output().find("\x1b[0;7m"), std::string::npos);
}

TEST_F(TerminalPty, ColourModeDrawsTheFrameInBrownAndYellow) {
  PtyProgram p(dir_, 80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
  p.Send("x");
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  // Frame: yellow (bright brown, ANSI 93) on brown (ANSI 43).
  EXPECT_NE(p.Output().find("\x1b[0;93;43m"), std::string::npos);
  p.Send(kF10);
  EXPECT_EQ(p.Wait(), 0);
}

}  // namespace
