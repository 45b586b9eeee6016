// SPDX-License-Identifier: GPL-3.0-or-later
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

// Environment settings on top of the test environment; a null value unsets.
using EnvSettings = std::vector<std::pair<const char*, const char*>>;

// In the child on the terminal's side: a job-control shell of the least
// kind, running the program as its own foreground job. When the job
// stops, the shell takes the terminal back and says "[stopped]"; a line
// typed then (the shell's "fg") continues the job in the foreground. The
// shell ends with the job's exit code.
// With viaScript the job is a shell script that runs the program, as a
// launcher script does.
[[noreturn]] void RunAsJob(char* const* argv, bool viaScript) {
  ::signal(SIGTTOU, SIG_IGN);
  pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_DFL);
    if (viaScript) {
      const char* script[] = {"/bin/sh", "-c", "\"$0\"; exit $?", ZELTRAN_BINARY, nullptr};
      ::execv("/bin/sh", const_cast<char* const*>(script));
    }
    ::execv(ZELTRAN_BINARY, argv);
    ::_exit(121);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status;
    if (::waitpid(job, &status, WUNTRACED) != job) ::_exit(122);
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) ::_exit(128 + WTERMSIG(status));
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    const char said[] = "[stopped]\r\n";
    if (::write(STDOUT_FILENO, said, sizeof said - 1) < 0) ::_exit(123);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
    ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(-job, SIGCONT);
  }
}

class PtyProgram {
 public:
  PtyProgram(const fs::path& dir, int cols, int rows, std::initializer_list<const char*> args = {},
             const EnvSettings& env = {}, bool asJob = false, bool viaScript = false) {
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
      for (const auto& [name, value] : env) {
        if (value) {
          ::setenv(name, value, 1);
        } else {
          ::unsetenv(name);
        }
      }
      std::vector<const char*> argv{ZELTRAN_BINARY};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back(nullptr);
      if (asJob) RunAsJob(const_cast<char* const*>(argv.data()), viaScript);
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

  // Reads output until it contains text (from offset from on) or the
  // program has ended.
  bool ReadUntil(const std::string& text, int timeoutMs = 15000, std::size_t from = 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!ReadSome(50)) {
        if (exited_) return output_.find(text, from) != std::string::npos;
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
  // To the terminal's foreground job, as the terminal's own signal keys do.
  void SignalForeground(int sig) { ::kill(-::tcgetpgrp(master_), sig); }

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
  // Meta keys as Escape prefixes (xterm's mode 1036), the terminal's own
  // setting saved first.
  std::size_t saved = p.Output().find("\x1b[?1036s");
  ASSERT_NE(saved, std::string::npos) << "the Meta-key mode not saved";
  EXPECT_NE(p.Output().find("\x1b[?1036h", saved), std::string::npos) << "Meta keys not asked for";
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
  EXPECT_NE(out.find("\x1b[?1036r", off), std::string::npos) << "the Meta-key mode not restored";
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

// SIGSTOP cannot be caught: the terminal keeps the program's modes while
// it is stopped, and on SIGCONT the screen is drawn afresh in raw mode. The
// terminal's own Meta-key setting, saved at the start, must not be saved
// again over the program's.
TEST_F(TerminalPty, AStopItCouldNotSeeIsRedrawnAndTheModesRestoredAsAtTheStart) {
  PtyProgram p(dir_, 80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
  std::size_t before = p.Output().size();
  p.Signal(SIGSTOP);
  p.Signal(SIGCONT);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91", 15000, before)) << "not redrawn after SIGCONT";
  EXPECT_FALSE(SameInputModes(p.Now(), p.Initial())) << "input not raw again";
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 128 + SIGTERM);
  const std::string& out = p.Output();
  std::size_t first = out.find("\x1b[?1036s");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1036s", first + 1), std::string::npos) << "the Meta-key mode saved twice";
  EXPECT_NE(out.find("\x1b[?1036r"), std::string::npos);
  EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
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

// Hidden text is hidden on a monochrome screen too (NO_COLOR, or
// ZELTRAN_VIDEO=7): the run's echo is drawn concealed while it sends and
// shown, bright, when it ends.
TEST_F(TerminalPty, HiddenTextStaysHiddenInMonochrome) {
  for (const EnvSettings& env : {EnvSettings{{"NO_COLOR", "1"}}, EnvSettings{{"ZELTRAN_VIDEO", "7"}}}) {
    SCOPED_TRACE(env.begin()->first);
    PtyProgram p(dir_, 80, 25, {}, env);
    ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
    p.Send("x");
    ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
    const std::size_t before = p.Output().size();
    p.Send("\x1b[17~");  // F6
    // Each character of the preamble is drawn concealed (SGR 8) as it is
    // echoed, and so are the groups after it.
    EXPECT_TRUE(p.ReadUntil("\x1b[0;8m=", 15000, before)) << testing::PrintToString(p.Output().substr(before));
    EXPECT_NE(p.Output().find("\x1b[0;8mV", before), std::string::npos);
    const std::size_t hidden = p.Output().size();
    p.Send("k");
    // The run's end shows the echo again, bright.
    EXPECT_TRUE(p.ReadUntil("\x1b[0;1mVVV =", 15000, hidden)) << testing::PrintToString(p.Output().substr(hidden));
    p.Send(kF10);
    EXPECT_EQ(p.Wait(), 0);
  }
}

// Brown, the logo's colour (on black), as each kind of terminal is told it.
// The logo is enough: no key is needed, the program is ended by SIGTERM.
struct ColourCase {
  const char* name;
  EnvSettings env;
  const char* logo;  // SGR of the logo's bands, or null for no colour at all
};

TEST_F(TerminalPty, ColoursAsThePcShowedThemWhereTheTerminalCan) {
  const char* k256 = "\x1b[0;38;5;130;48;5;16m";  // #AF5F00 on black
  const char* kExact = "\x1b[0;38;2;170;85;0;48;2;0;0;0m";
  const char* kIndexed = "\x1b[0;33;40m";  // the terminal's colour 3
  const ColourCase cases[] = {
      {"256-colour terminfo", {{"TERM", "xterm-256color"}}, k256},
      {"COLORTERM=truecolor", {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}, kExact},
      {"COLORTERM=24bit", {{"TERM", "xterm-256color"}, {"COLORTERM", "24bit"}}, kExact},
      {"other COLORTERM", {{"TERM", "rxvt-unicode-256color"}, {"COLORTERM", "rxvt-xpm"}}, k256},
      {"xterm under TERM=xterm", {{"TERM", "xterm"}, {"XTERM_VERSION", "XTerm(379)"}}, k256},
      // A multiplexer started in xterm: its own TERM counts.
      {"XTERM_VERSION under screen", {{"TERM", "screen"}, {"XTERM_VERSION", "XTerm(379)"}}, kIndexed},
      {"16 colours", {{"TERM", "rxvt-unicode"}}, kIndexed},
      {"8 colours", {{"TERM", "xterm"}}, kIndexed},
      {"NO_COLOR", {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, nullptr},
      {"monochrome terminfo", {{"TERM", "xterm-mono"}, {"COLORTERM", "truecolor"}}, nullptr},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram p(dir_, 80, 25, {}, c.env);
    ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 128 + SIGTERM);
    const std::string& out = p.Output();
    if (c.logo) {
      EXPECT_NE(out.find(c.logo), std::string::npos) << out.substr(0, 300);
    } else {
      EXPECT_EQ(out.find(";38;"), std::string::npos);
      EXPECT_EQ(out.find("\x1b[0;3"), std::string::npos);
      EXPECT_EQ(out.find("\x1b[0;9"), std::string::npos);
    }
  }
}

TEST_F(TerminalPty, TheLogoShowsNoCursor) {
  PtyProgram p(dir_, 80, 25);
  ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
  // Whatever comes with the logo has come by now.
  EXPECT_FALSE(p.ReadUntil("\x1b[?25h", 500)) << "a cursor shown on the logo";
  p.Send("x");
  ASSERT_TRUE(p.ReadUntil("<3>60<7>"));
  EXPECT_TRUE(p.ReadUntil("\x1b[?25h")) << "no cursor at the prompt";
  p.Send(kF10);
  EXPECT_EQ(p.Wait(), 0);
}

// Ctrl-Z (the terminal's suspend key) and SIGTSTP both stop the program
// as a job, with the terminal given back as the shell needs it before the
// shell has it, also when a script started the program; "fg" brings it
// back in raw mode with the whole screen drawn again.
struct SuspendCase {
  const char* name;
  bool byKey;
  bool viaScript;
};

TEST_F(TerminalPty, SuspendGivesTheTerminalBackAndResumeRedraws) {
  for (const SuspendCase& c : {SuspendCase{"Ctrl-Z", true, false}, SuspendCase{"SIGTSTP", false, false},
                               SuspendCase{"Ctrl-Z, started by a script", true, true}}) {
    SCOPED_TRACE(c.name);
    bool byKey = c.byKey;
    PtyProgram p(dir_, 80, 25, {}, {}, /*asJob=*/true, c.viaScript);
    // At the logo: the modes are all set from the first drawing on.
    ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91"));
    std::size_t before = p.Output().size();
    if (byKey) {
      p.Send("\x1a");
    } else {
      p.SignalForeground(SIGTSTP);
    }
    ASSERT_TRUE(p.ReadUntil("[stopped]", 15000, before)) << "the program did not stop";
    std::string atStop = p.Output().substr(before);
    for (const char* mode : {"\x1b[0m", "\x1b[?1000l", "\x1b[?1002l", "\x1b[?1006l", "\x1b[?25h",
                             "\x1b[?7h", "\x1b[?1036r"}) {
      EXPECT_NE(atStop.find(mode), std::string::npos) << "not given back at the stop: " << mode + 1;
    }
    EXPECT_NE(atStop.find("\x1b[25;1H\r"), std::string::npos) << "the shell would write over the screen";
    EXPECT_TRUE(SameInputModes(p.Now(), p.Initial())) << "input still raw at the shell";

    before = p.Output().size();
    p.Send("fg\n");
    ASSERT_TRUE(p.ReadUntil("\xe2\x96\x91", 15000, before)) << "not redrawn";
    ASSERT_TRUE(p.ReadUntil("\x1b[0;38;5;130;48;5;16m", 15000, before)) << "the logo not drawn again in brown";
    std::string atResume = p.Output().substr(before);
    EXPECT_NE(atResume.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(atResume.find("\x1b[?1006h"), std::string::npos) << "mouse reporting not on again";
    EXPECT_NE(atResume.find("\x1b[?1036h"), std::string::npos) << "Meta keys not asked for again";
    EXPECT_FALSE(SameInputModes(p.Now(), p.Initial())) << "input not raw again";
    p.SignalForeground(SIGTERM);
    EXPECT_EQ(p.Wait(), 128 + SIGTERM);
    EXPECT_TRUE(SameInputModes(p.Now(), p.Initial()));
  }
}

}  // namespace
