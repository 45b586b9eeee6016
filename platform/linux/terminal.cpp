#include "platform/linux/terminal.h"

// The real backend's terminal: raw keyboard and mouse input through our own
// decoder, and the text screen drawn with ECMA-48 sequences from a shadow of
// what the terminal shows, so only changed cells are sent.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/ctrl_break.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/linux/gameport_backend.h"
#include "platform/mouse.h"
#include "platform/term_input.h"
#include "platform/video.h"

namespace plat {

int TerminalColours(int fd);

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// How a colour is named to the terminal: by its index in the terminal's own
// 16-colour palette, by the nearest of the 256-colour palette, or exactly.
enum class ColourDepth { kIndexed, k256, kDirect };

// What the terminal shows in one cell: the glyph's byte and the drawing
// attribute after the palette has been applied.
struct Shown {
  std::uint8_t ch = 0;
  std::uint8_t attr = 0;
  bool operator==(const Shown&) const = default;
};

struct Terminal {
  bool started = false;
  bool drawing = false;  // modes sent, screen taken over
  bool modesTaken = false;  // the terminal's own modes saved, not yet restored
  bool mouse = true;
  termios saved{};
  int colours = 8;  // colours the terminal can show
  ColourDepth depth = ColourDepth::kIndexed;
  int cols = 80, rows = 25;
  bool tooSmall = false;
  bool shadowValid = false;
  std::array<Shown, kScreenCells> shadow{};
  int shownCursorRow = -1, shownCursorCol = -1;
  bool cursorVisible = false;
  std::int64_t lastDrawMs = 0;
  unsigned modeSelections = 0;  // of the adapter, when last drawn
  TermDecoder decoder;
  int wakePipe[2] = {-1, -1};
  // Input was gathered outside a wait since the last wait ended: by a look
  // at the keys or the pointer, or while drawing.
  bool gathered = false;
};

Terminal& T() {
  static Terminal t;
  return t;
}

// Signals noted by their handlers and acted on by the program's thread.
std::atomic<int> g_endSignal{0};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_suspended{false};

// The sequences that give the terminal back, ready for the crash handler,
// which may only call write and tcsetattr.  Meta keys: xterm sends
// Alt+letter as an 8-bit character unless its mode 1036 (metaSendsEscape)
// is set, so the program sets it while drawing; the terminal's own value is
// saved first (XTSAVE) and put back here (XTRESTORE). Nothing is asked of
// the terminal, so start-up never waits for an answer; terminals without
// the mode ignore all three.
constexpr char kRestoreModes[] =
    "\x1b[0m\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?1036r\x1b[?7h\x1b[?25h";
termios g_savedForCrash{};
std::atomic<bool> g_crashRestoreArmed{false};

void WriteAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(kOut, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the terminal is gone; nothing more can be shown
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Wake() {
  if (T().wakePipe[1] >= 0) {
    char b = 1;
    ssize_t r = ::write(T().wakePipe[1], &b, 1);
    (void)r;
  }
}

void OnEndSignal(int sig) {
  g_endSignal.store(sig);
  Wake();
}
void OnResize(int) {
  g_resized.store(true);
  Wake();
}
void OnContinue(int) {
  g_continued.store(true);
  Wake();
}
void OnInterrupt(int) {
  g_interrupted.store(true);
  Wake();
}
void OnSuspend(int) {
  g_suspended.store(true);
  Wake();
}

void OnCrash(int sig) {
  if (g_crashRestoreArmed.exchange(false)) {
    ssize_t r = ::write(kOut, kRestoreModes, sizeof kRestoreModes - 1);
    (void)r;
    ::tcsetattr(kIn, TCSAFLUSH, &g_savedForCrash);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void QuerySize() {
  winsize ws{};
  Terminal& t = T();
  if (::ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    t.cols = ws.ws_col;
    t.rows = ws.ws_row;
  } else {
    t.cols = 80;
    t.rows = 25;
  }
  t.tooSmall = t.cols < kScreenCols || t.rows < kScreenRows;
}

bool ApplyRawMode() {
  termios raw = T().saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return ::tcsetattr(kIn, TCSANOW, &raw) == 0;
}

// PC colour number to the ANSI colour of the same hue.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The colour a palette register makes of colour c.
int ThroughPalette(int c) {
  std::uint8_t v = PaletteRegister(static_cast<std::uint8_t>(c));
  if (v == 0) return 0;
  if (v >= 16) return 15;  // the bright white of the full colour range
  return v;
}

int GreyOf(int c) {
  static constexpr int kGrey[16] = {0, 8, 8, 8, 8, 8, 8, 7, 8, 7, 7, 7, 7, 7, 7, 15};
  return kGrey[c & 15];
}

// The 16 colours as the PC's colour adapter shows them (brown is 6, not a
// dark yellow), as 0xRRGGBB.
constexpr std::uint32_t kPcRgb[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of the 256-colour palette (xterm's, which every terminal with
// that palette shares: a 6 x 6 x 6 cube from 16, 24 greys from 232) nearest
// to rgb.  The first 16 are left out: they are the terminal's own palette,
// whatever its user made of it.
int Nearest256(std::uint32_t rgb) {
  auto channel = [](int v) { return v == 0 ? 0 : 55 + 40 * v; };
  int r = static_cast<int>(rgb >> 16 & 0xFF), g = static_cast<int>(rgb >> 8 & 0xFF),
      b = static_cast<int>(rgb & 0xFF);
  int best = 16;
  long bestDistance = -1;
  for (int n = 16; n < 256; ++n) {
    int cr, cg, cb;
    if (n < 232) {
      cr = channel((n - 16) / 36);
      cg = channel((n - 16) / 6 % 6);
      cb = channel((n - 16) % 6);
    } else {
      cr = cg = cb = 8 + 10 * (n - 232);
    }
    long d = static_cast<long>(cr - r) * (cr - r) + static_cast<long>(cg - g) * (cg - g) +
             static_cast<long>(cb - b) * (cb - b);
    if (bestDistance < 0 || d < bestDistance) {
      best = n;
      bestDistance = d;
    }
  }
  return best;
}

// Appends the SGR parameters for PC colour c (0..15) as foreground (base
// 38) or background (base 48) in the terminal's colour depth.
void AppendExactColour(std::string& out, ColourDepth depth, int base, int c) {
  static const std::array<int, 16> kNearest = [] {
    std::array<int, 16> n{};
    for (int i = 0; i < 16; ++i) n[i] = Nearest256(kPcRgb[i]);
    return n;
  }();
  std::uint32_t rgb = kPcRgb[c & 15];
  out += ';' + std::to_string(base);
  if (depth == ColourDepth::kDirect) {
    out += ";2;" + std::to_string(rgb >> 16 & 0xFF) + ';' + std::to_string(rgb >> 8 & 0xFF) + ';' +
           std::to_string(rgb & 0xFF);
  } else {
    out += ";5;" + std::to_string(kNearest[c & 15]);
  }
}

// Appends the SGR sequence that draws attribute attr (after the palette) in
// the current mode.
void AppendAttr(std::string& out, std::uint8_t attr) {
  const Terminal& t = T();
  int fg = attr & 15;
  int bg = (attr >> 4) & 7;
  out += "\x1b[0";
  if (VideoMode() == 7 || t.colours < 8) {
    // Monochrome: intensity, underline and reverse are all there is.
    if (bg == 7 && (fg & 7) == 0) {
      out += ";7";
    } else if (fg == 0 && bg == 0) {
      out += ";8";  // invisible
    } else {
      if (fg & 8) out += ";1";
      if ((fg & 7) == 1) out += ";4";
    }
    out += 'm';
    return;
  }
  if (VideoMode() == 2) {
    fg = GreyOf(fg);
    bg = GreyOf(bg) & 7;
  }
  if (t.depth != ColourDepth::kIndexed) {
    AppendExactColour(out, t.depth, 38, fg);
    AppendExactColour(out, t.depth, 48, bg);
    out += 'm';
    return;
  }
  bool bright = fg >= 8;
  if (bright && t.colours < 16) {
    out += ";1;3";
    out += static_cast<char>('0' + kAnsiOfPc[fg & 7]);
  } else {
    out += bright ? ";9" : ";3";
    out += static_cast<char>('0' + kAnsiOfPc[fg & 7]);
  }
  out += ";4";
  out += static_cast<char>('0' + kAnsiOfPc[bg]);
  out += 'm';
}

void AppendMove(std::string& out, int row, int col) {  // from 0
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

void BeginDrawing() {
  Terminal& t = T();
  if (t.drawing) return;
  t.drawing = true;
  // No autowrap, cursor hidden while drawing, Meta keys as Escape prefixes
  // (the terminal's own setting saved first, unless it is still saved from
  // before a stop the program did not see coming).
  std::string out = "\x1b[?7l\x1b[?25l";
  if (!t.modesTaken) out += "\x1b[?1036s";
  out += "\x1b[?1036h";
  t.modesTaken = true;
  if (t.mouse) out += "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
  out += "\x1b[0m\x1b[H\x1b[2J";
  WriteAll(out.data(), out.size());
  t.shadowValid = false;
  t.cursorVisible = false;
  t.shownCursorRow = -1;
  g_crashRestoreArmed.store(true);
}

void Draw(bool force) {
  Terminal& t = T();
  if (!t.started) return;
  std::int64_t now = MonotonicMs();
  if (!force && now - t.lastDrawMs < 20) return;
  t.lastDrawMs = now;
  BeginDrawing();
  std::string out;
  if (t.tooSmall) {
    if (t.shadowValid || t.shownCursorRow != -2) {
      out = "\x1b[0m\x1b[H\x1b[2J";
      out += "Please enlarge the terminal to 80 x 25 (it is " + std::to_string(t.cols) + " x " +
             std::to_string(t.rows) + ").";
      WriteAll(out.data(), out.size());
      t.shadowValid = false;
      t.shownCursorRow = -2;
    }
    return;
  }
  if (t.modeSelections != ModeSelections()) {
    // A mode set repaints everything, whatever else has written on the
    // terminal meanwhile.
    t.modeSelections = ModeSelections();
    out += "\x1b[0m\x1b[2J";
    t.shadowValid = false;
  }
  const std::uint8_t* v = ActiveVideo();
  int lastAttr = -1;
  int atRow = -1, atCol = -1;  // where the terminal's cursor is after our output
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      int i = row * kScreenCols + col;
      std::uint8_t ch = v[2 * i];
      std::uint8_t attr = v[2 * i + 1];
      // The palette decides what the terminal shows: fold it in.
      int fg = ThroughPalette(attr & 15);
      int bg = ThroughPalette((attr >> 4) & 7) & 7;
      auto drawn = static_cast<std::uint8_t>((attr & 0x80) | (bg << 4) | fg);
      Shown s{ch, drawn};
      if (t.shadowValid && t.shadow[i] == s) continue;
      t.shadow[i] = s;
      if (atRow != row || atCol != col) AppendMove(out, row, col);
      if (drawn != lastAttr) {
        AppendAttr(out, drawn);
        lastAttr = drawn;
      }
      char32_t glyph = Cp437Glyph(ch);
      if (glyph < 0x20) glyph = ' ';
      AppendUtf8(out, glyph);
      atRow = row;
      atCol = col + 1;
    }
  }
  t.shadowValid = true;
  int crow, ccol;
  BiosCursor(crow, ccol);
  bool visible = crow >= 0 && crow < kScreenRows && ccol >= 0 && ccol < kScreenCols;
  if (visible && (crow != t.shownCursorRow || ccol != t.shownCursorCol || !out.empty())) {
    AppendMove(out, crow, ccol);
  }
  if (visible != t.cursorVisible) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    t.cursorVisible = visible;
  }
  t.shownCursorRow = crow;
  t.shownCursorCol = ccol;
  if (!out.empty()) WriteAll(out.data(), out.size());
}

// Draws what is left to draw, gives back every mode the drawing set and
// leaves the cursor for the shell: at the end on the line after the last
// one with text, so what the program drew last (the farewell) stays above
// the shell's prompt; at a suspend below the whole screen, which the shell's
// lines must not write over.
void GiveBackScreen(bool belowScreen) {
  Terminal& t = T();
  if (!t.drawing) return;
  Draw(true);
  int last = belowScreen ? kScreenRows - 1 : -1;
  const std::uint8_t* v = ActiveVideo();
  if (!t.tooSmall && !belowScreen) {
    for (int row = kScreenRows - 1; row >= 0 && last < 0; --row)
      for (int col = 0; col < kScreenCols; ++col)
        if (v[2 * (row * kScreenCols + col)] != ' ' && v[2 * (row * kScreenCols + col)] != 0) {
          last = row;
          break;
        }
  }
  std::string out = kRestoreModes;
  if (last + 1 < kScreenRows) {
    AppendMove(out, last + 1, 0);
  } else {
    AppendMove(out, kScreenRows - 1, 0);
    out += "\r\n";
  }
  WriteAll(out.data(), out.size());
  t.drawing = false;
  t.modesTaken = false;
}

// Input raw again and everything drawn afresh at the next drawing, after the
// program was stopped and the shell had the terminal.
void Resume() {
  ApplyRawMode();
  QuerySize();
  T().drawing = false;
  T().shadowValid = false;
}

// The suspend key or SIGTSTP: the terminal handed back as the shell needs
// it, then the stop itself, of the whole process group as the default action
// would (a script that started the program stops with it, so the shell gets
// the terminal back); once continued, raw input and a full redraw.
void Suspend() {
  Terminal& t = T();
  if (!t.started) return;
  GiveBackScreen(/*belowScreen=*/true);
  g_crashRestoreArmed.store(false);
  ::tcsetattr(kIn, TCSAFLUSH, &t.saved);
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
  cc_t susp = T().saved.c_cc[VSUSP];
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
        if (T().mouse) PushMouse(e.buttons, e.col, e.row);
        break;
      case InputEvent::Break:
        SignalBreak();
        break;
      case InputEvent::Refused:
        WriteAll("\a", 1);  // the code page has no such character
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
  if (g_resized.exchange(false)) {
    QuerySize();
    T().shadowValid = false;
    T().shownCursorRow = -1;
    if (T().drawing) WriteAll("\x1b[0m\x1b[2J", 8);
  }
}

void DrainWakePipe() {
  char buf[64];
  while (::read(T().wakePipe[0], buf, sizeof buf) > 0) {
  }
}

// Reads what the terminal has sent; true if any event came of it.
bool ReadTerminal() {
  Terminal& t = T();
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
    t.decoder.Feed(buf, static_cast<std::size_t>(n), MonotonicMs(), events);
    if (static_cast<std::size_t>(n) < sizeof buf) break;
  }
  std::int64_t deadline = t.decoder.Deadline();
  if (deadline >= 0 && MonotonicMs() >= deadline) t.decoder.Expire(events);
  Deliver(events);
  if (!events.empty()) t.gathered = true;
  return !events.empty();
}

// How exactly the terminal can be told a colour: true colour where it says
// so in COLORTERM, the 256-colour palette where its description has one or
// where it is xterm itself (which has the palette even under its default
// TERM=xterm, described with 8 colours), else only its 16 indexed colours.
// A terminal described without colour stays so.
ColourDepth DetectColourDepth(int describedColours) {
  if (describedColours < 8) return ColourDepth::kIndexed;
  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit")))
    return ColourDepth::kDirect;
  if (describedColours >= 256) return ColourDepth::k256;
  const char* xterm = std::getenv("XTERM_VERSION");
  const char* term = std::getenv("TERM");
  // Only xterm's own TERM: a multiplexer started in xterm keeps the
  // variable but shows what its own TERM says.
  if (xterm && *xterm && term && !std::strncmp(term, "xterm", 5)) return ColourDepth::k256;
  return ColourDepth::kIndexed;
}

}  // namespace

int DetectVideoMode() {
  if (const char* forced = std::getenv("ZELTRAN_VIDEO")) {
    if (!std::strcmp(forced, "2")) return 2;
    if (!std::strcmp(forced, "3")) return 3;
    if (!std::strcmp(forced, "7")) return 7;
  }
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return 7;
  return T().colours >= 8 ? 3 : 7;
}

bool TerminalStart(const TerminalOptions& options, std::string& why) {
  Terminal& t = T();
  if (t.started) return true;
  if (!::isatty(kIn) || !::isatty(kOut)) {
    why = "standard input and output must be a terminal";
    return false;
  }
  if (::tcgetattr(kIn, &t.saved) != 0) {
    why = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return false;
  }
  t.colours = TerminalColours(kOut);
  t.depth = DetectColourDepth(t.colours);
  if (::pipe2(t.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    why = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  g_savedForCrash = t.saved;
  if (!ApplyRawMode()) {
    why = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
    return false;
  }
  t.mouse = options.mouse;
  t.started = true;
  QuerySize();

  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGQUIT, &sa, nullptr);
  sa.sa_handler = OnInterrupt;
  ::sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnContinue;
  ::sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnSuspend;
  ::sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  SetVideoMode(DetectVideoMode());
  return true;
}

void TerminalStop() {
  Terminal& t = T();
  if (!t.started) return;
  GiveBackScreen(/*belowScreen=*/false);
  g_crashRestoreArmed.store(false);
  ::tcsetattr(kIn, TCSAFLUSH, &t.saved);
  ::signal(SIGTSTP, SIG_DFL);
  t.started = false;
}

void PumpInput() {
  HandleSignals();
  if (!T().started) return;
  ReadTerminal();
  if (PollGamePort()) T().gathered = true;
  AdvanceMouse();
  HandleSignals();
  // Ctrl-C ends the program at every gathering of input, whatever the
  // program looks at (a pointer button held, a hand key).
  CheckBreak();
  Draw(false);
}

void Present() {
  HandleSignals();
  // Keys typed while the program sends are gathered too, so that Ctrl-C is
  // seen at the next screen write even where no key is read.
  if (T().started) ReadTerminal();
  Draw(true);
}

void WaitInput(int timeoutMs) {
  Terminal& t = T();
  HandleSignals();
  CheckBreak();
  if (!t.started) {
    if (timeoutMs > 0) Delay(timeoutMs);
    return;
  }
  // What was gathered since the last wait may not have been looked at yet
  // (a key found by a look at the pointer, a click by a look at the keys):
  // it ends this wait at once.  The wait after it sleeps, so input that the
  // program leaves queued never makes a loop spin.
  bool gathered = t.gathered;
  bool got = ReadTerminal();
  got = PollGamePort() || got;
  got = AdvanceMouse() || got;  // the next pointer state, queued behind one read
  t.gathered = false;
  if (got || gathered) {
    CheckBreak();
    return;
  }
  std::int64_t start = MonotonicMs();
  for (;;) {
    Draw(true);
    std::int64_t now = MonotonicMs();
    int wait = -1;
    if (timeoutMs >= 0) {
      std::int64_t left = start + timeoutMs - now;
      if (left <= 0) return;
      wait = static_cast<int>(left);
    }
    std::int64_t deadline = t.decoder.Deadline();
    if (deadline >= 0) {
      int held = static_cast<int>(deadline > now ? deadline - now : 0);
      if (wait < 0 || held < wait) wait = held;
    }
    int gp = GamePortPollMs();
    if (gp >= 0 && (wait < 0 || gp < wait)) wait = gp;
    pollfd fds[3] = {{kIn, POLLIN, 0}, {t.wakePipe[0], POLLIN, 0}, {GamePortFd(), POLLIN, 0}};
    int nfds = fds[2].fd >= 0 ? 3 : 2;
    int r = ::poll(fds, static_cast<nfds_t>(nfds), wait);
    if (r < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) DrainWakePipe();
    HandleSignals();
    CheckBreak();
    if (BreakPending()) return;  // the break is being handled
    got = ReadTerminal();
    got = PollGamePort() || got;
    if (got) {
      t.gathered = false;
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
