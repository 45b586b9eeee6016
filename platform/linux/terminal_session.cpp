// SPDX-License-Identifier: GPL-3.0-or-later
// The real terminal's session: raw keyboard and mouse input through our own
// decoder, the signals that end, interrupt, suspend or resize the program,
// the waits for input, and the start and the stop, each the other's exact
// inverse: the terminal settings, the signal handlers and the descriptors
// after a stop are those before the start.  The drawing is in
// terminal_drawing.cpp.

#include "platform/linux/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/linux/gameport_backend.h"
#include "platform/linux/host_links_backend.h"
#include "platform/linux/terminal_drawing.h"
#include "platform/mouse.h"
#include "platform/term_input.h"
#include "platform/video.h"

namespace plat {

int TerminalColours(int fd);

namespace {

using terminal::ColourDepth;

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

void OnEndSignal(int sig);
void OnInterrupt(int sig);
void OnResize(int sig);
void OnContinue(int sig);
void OnSuspend(int sig);
void OnCrash(int sig);

// The signals the session takes from the start to the stop, with its
// handlers and their flags; the actions found at the start are put back at
// the stop.
struct TakenSignal {
  int sig;
  void (*handler)(int);
  unsigned flags;  // SA_RESETHAND is unsigned
};
const TakenSignal kTakenSignals[] = {
    {SIGTERM, OnEndSignal, 0},
    {SIGHUP, OnEndSignal, 0},
    {SIGQUIT, OnEndSignal, 0},
    {SIGINT, OnInterrupt, 0},
    {SIGWINCH, OnResize, SA_RESTART},
    {SIGCONT, OnContinue, SA_RESTART},
    {SIGTSTP, OnSuspend, SA_RESTART},
    {SIGSEGV, OnCrash, SA_RESETHAND},
    {SIGBUS, OnCrash, SA_RESETHAND},
    {SIGFPE, OnCrash, SA_RESETHAND},
    {SIGILL, OnCrash, SA_RESETHAND},
    {SIGABRT, OnCrash, SA_RESETHAND},
    {SIGPIPE, SIG_IGN, 0},
};
constexpr std::size_t kTakenSignalCount = std::size(kTakenSignals);

struct TerminalSession {
  bool started = false;
  bool mouse = true;
  termios saved{};
  int colours = 8;  // colours the terminal can show
  TermDecoder decoder;
  int wakeReadEnd = -1;  // of the self-pipe; the write end is g_wakeWriteEnd
  // The actions of kTakenSignals found at the start.
  std::array<struct sigaction, kTakenSignalCount> foundActions{};
  // Input was gathered outside a wait since the last wait ended: by a look
  // at the keys or the pointer, or while drawing.
  bool gathered = false;
};

// The session with the terminal: its settings as found, the input decoder,
// the self-pipe's read end, the signal actions found at the start.
TerminalSession& Session() {
  static TerminalSession s;
  return s;
}

// Signals noted by their handlers and acted on by the program's thread.
std::atomic<int> g_endSignal{0};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_suspended{false};
// The self-pipe's write end, by which a handler wakes the wait on any thread.
std::atomic<int> g_wakeWriteEnd{-1};

// The terminal settings to give back on a crash, once the drawing has set
// the terminal's modes.
termios g_savedForCrash{};
std::atomic<bool> g_crashRestoreArmed{false};

// Keeps errno for the code a signal handler interrupted.
class ErrnoKept {
 public:
  ErrnoKept() : saved_(errno) {}
  ~ErrnoKept() { errno = saved_; }
  ErrnoKept(const ErrnoKept&) = delete;
  ErrnoKept& operator=(const ErrnoKept&) = delete;

 private:
  int saved_;
};

void Wake() {
  int fd = g_wakeWriteEnd.load();
  if (fd >= 0) {
    char b = 1;
    ssize_t r = ::write(fd, &b, 1);
    (void)r;  // a full pipe wakes the wait already
  }
}

void OnEndSignal(int sig) {
  ErrnoKept kept;
  g_endSignal.store(sig);
  Wake();
}
void OnResize(int) {
  ErrnoKept kept;
  g_resized.store(true);
  Wake();
}
void OnContinue(int) {
  ErrnoKept kept;
  g_continued.store(true);
  Wake();
}
void OnInterrupt(int) {
  ErrnoKept kept;
  g_interrupted.store(true);
  Wake();
}
void OnSuspend(int) {
  ErrnoKept kept;
  g_suspended.store(true);
  Wake();
}

void OnCrash(int sig) {
  ErrnoKept kept;
  if (g_crashRestoreArmed.exchange(false)) {
    ssize_t r = ::write(kOut, terminal::kRestoreModes, sizeof terminal::kRestoreModes - 1);
    (void)r;
    ::tcsetattr(kIn, TCSAFLUSH, &g_savedForCrash);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void TakeSignals() {
  TerminalSession& s = Session();
  for (std::size_t i = 0; i < kTakenSignalCount; ++i) {
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = kTakenSignals[i].handler;
    sa.sa_flags = static_cast<int>(kTakenSignals[i].flags);
    ::sigaction(kTakenSignals[i].sig, &sa, &s.foundActions[i]);
  }
}

void GiveSignalsBack() {
  TerminalSession& s = Session();
  for (std::size_t i = kTakenSignalCount; i-- > 0;)
    ::sigaction(kTakenSignals[i].sig, &s.foundActions[i], nullptr);
  // What was noted and not acted on belongs to this session.
  g_endSignal.store(0);
  g_resized.store(false);
  g_continued.store(false);
  g_interrupted.store(false);
  g_suspended.store(false);
}

void CloseWakePipe() {
  TerminalSession& s = Session();
  int writeEnd = g_wakeWriteEnd.exchange(-1);
  if (writeEnd >= 0) ::close(writeEnd);
  if (s.wakeReadEnd >= 0) ::close(s.wakeReadEnd);
  s.wakeReadEnd = -1;
}

bool ApplyRawMode() {
  termios raw = Session().saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(kIn, TCSANOW, &raw) == 0;
}

// Input raw again and everything drawn afresh at the next drawing, after the
// program was stopped and the shell had the terminal.
void Resume() {
  ApplyRawMode();
  terminal::ForgetShownScreen();
}

// The suspend key or SIGTSTP: the terminal handed back as the shell needs
// it, then the stop itself, of the whole process group as the default action
// would (a script that started the program stops with it, so the shell gets
// the terminal back); once continued, raw input and a full redraw.
void Suspend() {
  TerminalSession& s = Session();
  if (!s.started) return;
  terminal::GiveBackScreen(/*belowScreen=*/true);
  g_crashRestoreArmed.store(false);
  ::tcsetattr(kIn, TCSAFLUSH, &s.saved);
  struct sigaction dfl{}, ours{};
  sigemptyset(&dfl.sa_mask);
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGTSTP, &dfl, &ours);
  ::kill(0, SIGTSTP);  // returns once continued
  ::sigaction(SIGTSTP, &ours, nullptr);
  g_continued.store(false);
  Resume();
}

// The terminal's suspend key (Ctrl-Z unless stty says otherwise), which
// raw input delivers as a byte: the program suspends itself, so that the
// terminal is given back before anything of its process group stops (the
// terminal's own signal would stop a script that started it at once, while
// the program was still restoring the terminal).
bool IsSuspendKey(const InputEvent& e) {
  cc_t susp = Session().saved.c_cc[VSUSP];
  return susp != _POSIX_VDISABLE && susp < 0x20 && susp != 0x03 && susp != 0x1B && e.ch == susp;
}

void Deliver(const std::vector<InputEvent>& events) {
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Key:
        if (IsSuspendKey(e)) {
          g_suspended.store(true);
          Wake();
          break;
        }
        PushKey(e.ch, e.scan);
        break;
      case InputEvent::Mouse:
        if (Session().mouse) PushMouse(e.buttons, e.col, e.row);
        break;
      case InputEvent::Break:
        SignalBreak();
        break;
      case InputEvent::Refused:
        terminal::WriteToTerminal("\a", 1);  // the code page has no such character
        break;
    }
  }
}

// Acts on the signals noted since the last call.
void HandleSignals() {
  if (int sig = g_endSignal.exchange(0)) Terminate(128 + sig);
  if (g_interrupted.exchange(false)) SignalBreak();
  if (g_suspended.exchange(false)) Suspend();
  // Continued after a stop the program could not see coming (SIGSTOP).
  if (g_continued.exchange(false)) Resume();
  if (g_resized.exchange(false)) terminal::ScreenResized();
}

void DrainWakePipe() {
  char buf[64];
  while (::read(Session().wakeReadEnd, buf, sizeof buf) > 0) {
  }
}

// Reads what the terminal has sent; true if any event came of it.
bool ReadTerminal() {
  TerminalSession& s = Session();
  std::vector<InputEvent> events;
  std::uint8_t buf[512];
  for (;;) {
    pollfd p{kIn, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      if (!(p.revents & POLLIN)) Terminate(128 + SIGHUP);
    }
    ssize_t n = ::read(kIn, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Terminate(128 + SIGHUP);  // readable but empty: the terminal hung up
    s.decoder.Feed(buf, static_cast<std::size_t>(n), MonotonicMs(), events);
    if (static_cast<std::size_t>(n) < sizeof buf) break;
  }
  std::int64_t deadline = s.decoder.Deadline();
  if (deadline >= 0 && MonotonicMs() >= deadline) s.decoder.Expire(events);
  Deliver(events);
  if (!events.empty()) s.gathered = true;
  return !events.empty();
}

// How the screen is to be shown.
struct DisplayChoice {
  ColourDepth depth = ColourDepth::kIndexed;
  int videoMode = 3;
};

// How exactly the terminal can be told a colour: true colour where it says
// so in COLORTERM, the 256-colour palette where its description has one or
// where it is xterm itself (which has the palette even under its default
// TERM=xterm, described with 8 colours), else only its 16 indexed colours.
// A terminal described without colour stays so.
ColourDepth ChooseColourDepth(int describedColours, const char* colorterm, const char* xterm,
                              const char* term) {
  if (describedColours < 8) return ColourDepth::kIndexed;
  if (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit")))
    return ColourDepth::kDirect;
  if (describedColours >= 256) return ColourDepth::k256;
  // Only xterm's own TERM: a multiplexer started in xterm keeps the
  // variable but shows what its own TERM says.
  if (xterm && *xterm && term && !std::strncmp(term, "xterm", 5)) return ColourDepth::k256;
  return ColourDepth::kIndexed;
}

// The text mode: the one forced (2, 3 or 7), else 7 where colour is refused
// or the terminal has none, else 3.
int ChooseVideoMode(int describedColours, const char* forced, const char* noColour) {
  if (forced) {
    if (!std::strcmp(forced, "2")) return 2;
    if (!std::strcmp(forced, "3")) return 3;
    if (!std::strcmp(forced, "7")) return 7;
  }
  if (noColour && *noColour) return 7;
  return describedColours >= 8 ? 3 : 7;
}

const char* ValueOrNull(const std::optional<std::string>& v) { return v ? v->c_str() : nullptr; }

// COLORTERM, XTERM_VERSION and TERM for the colours, ZELTRAN_VIDEO and
// NO_COLOR for the text mode.
DisplayChoice DisplayFromEnvironment(int describedColours, const HostConfig& host) {
  DisplayChoice d;
  d.depth = ChooseColourDepth(describedColours, ValueOrNull(host.colorTerm), ValueOrNull(host.xtermVersion),
                              ValueOrNull(host.term));
  d.videoMode = ChooseVideoMode(describedColours, ValueOrNull(host.video), ValueOrNull(host.noColor));
  return d;
}

}  // namespace

void terminal::ArmCrashRestore() { g_crashRestoreArmed.store(true); }

bool TerminalStart(const TerminalOptions& options, const HostConfig& host, std::string& why) {
  TerminalSession& s = Session();
  if (s.started) return true;
  if (!::isatty(kIn) || !::isatty(kOut)) {
    why = "standard input and output must be a terminal";
    return false;
  }
  if (::tcgetattr(kIn, &s.saved) != 0) {
    why = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  s.colours = TerminalColours(kOut);
  DisplayChoice display = DisplayFromEnvironment(s.colours, host);
  int wakePipe[2];
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  s.wakeReadEnd = wakePipe[0];
  g_wakeWriteEnd.store(wakePipe[1]);
  g_savedForCrash = s.saved;
  if (!ApplyRawMode()) {
    why = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
    CloseWakePipe();
    return false;
  }
  s.mouse = options.mouse;
  s.started = true;
  terminal::OpenScreen(terminal::DrawingOptions{s.mouse, s.colours, display.depth});
  TakeSignals();
  SetVideoMode(display.videoMode);
  return true;
}

void TerminalStop() {
  TerminalSession& s = Session();
  if (!s.started) return;
  terminal::CloseScreen();
  g_crashRestoreArmed.store(false);
  ::tcsetattr(kIn, TCSAFLUSH, &s.saved);
  GiveSignalsBack();
  CloseWakePipe();
  s.started = false;
}

void PumpInput() {
  HandleSignals();
  if (!Session().started) return;
  ReadTerminal();
  if (PollGamePort()) Session().gathered = true;
  AdvanceMouse();
  HandleSignals();
  // Ctrl-C ends the program at every gathering of input, whatever the
  // program looks at (a pointer button held, a hand key).
  CheckBreak();
  terminal::DrawScreen(false);
}

void Present() {
  HandleSignals();
  // Keys typed while the program sends are gathered too, so that Ctrl-C is
  // seen at the next screen write even where no key is read.
  if (Session().started) ReadTerminal();
  terminal::DrawScreen(true);
}

void WaitInput(int timeoutMs) {
  TerminalSession& s = Session();
  HandleSignals();
  CheckBreak();
  if (!s.started) {
    if (timeoutMs > 0) Delay(timeoutMs);
    return;
  }
  // What was gathered since the last wait may not have been looked at yet
  // (a key found by a look at the pointer, a click by a look at the keys):
  // it ends this wait at once.  The wait after it sleeps, so input that the
  // program leaves queued never makes a loop spin.
  bool gathered = s.gathered;
  bool got = ReadTerminal();
  got = PollGamePort() || got;
  got = GatherHostLinks() || got;
  got = AdvanceMouse() || got;  // the next pointer state, queued behind one read
  s.gathered = false;
  if (got || gathered) {
    CheckBreak();
    return;
  }
  std::int64_t start = MonotonicMs();
  for (;;) {
    terminal::DrawScreen(true);
    std::int64_t now = MonotonicMs();
    int wait = -1;
    if (timeoutMs >= 0) {
      std::int64_t left = start + timeoutMs - now;
      if (left <= 0) return;
      wait = static_cast<int>(left);
    }
    std::int64_t deadline = s.decoder.Deadline();
    if (deadline >= 0) {
      int held = static_cast<int>(deadline > now ? deadline - now : 0);
      if (wait < 0 || held < wait) wait = held;
    }
    int gp = GamePortPollMs();
    if (gp >= 0 && (wait < 0 || gp < wait)) wait = gp;
    pollfd fds[5] = {{kIn, POLLIN, 0}, {s.wakeReadEnd, POLLIN, 0}, {GamePortFd(), POLLIN, 0}};
    int nfds = fds[2].fd >= 0 ? 3 : 2;
    nfds += HostLinkPollFds(fds + nfds, 5 - nfds);
    int r = ::poll(fds, static_cast<nfds_t>(nfds), wait);
    if (r < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) DrainWakePipe();
    HandleSignals();
    CheckBreak();
    if (BreakPending()) return;  // the break is being handled
    got = ReadTerminal();
    got = PollGamePort() || got;
    got = GatherHostLinks() || got;
    if (got) {
      s.gathered = false;
      AdvanceMouse();
      CheckBreak();
      return;
    }
  }
}

void TimeOfDay(int& hours, int& minutes, int& seconds, int& hundredths) {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local{};
  ::localtime_r(&secs, &local);
  hours = local.tm_hour;
  minutes = local.tm_min;
  seconds = local.tm_sec;
  hundredths = static_cast<int>(ts.tv_nsec / 10000000);
}

std::int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace plat
