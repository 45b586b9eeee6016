// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real zeltran binary in a private tmux server, 80 x 25, and lets a
// test type at it, click on it, read its screen (text and colours) and learn
// its exit code once it has ended.
//
// The program runs inside a small shell wrapper that records the exit code
// in a file once the program has ended and then keeps the pane open, so the
// last screen the program left (the farewell) can still be read.  Each
// session has its own tmux server on its own socket and its own control
// folder (the server's socket, stderr of the program, the exit code); the
// destructor ends that server only, with kill-server on its own socket.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zte2e {

using namespace std::chrono_literals;

// The machines the tests run on are shared: waits are generous, and no test
// asserts on how long anything took.
inline constexpr std::chrono::milliseconds kWait = 15s;

constexpr int kCols = 80;
constexpr int kRows = 25;

using EnvList = std::vector<std::pair<std::string, std::string>>;

// The text of an 80 x 25 screen as tmux shows it; rows and columns from 1.
struct Screen {
  std::vector<std::u32string> rows;  // kRows rows of kCols characters

  // Row r as UTF-8, all 80 columns (blanks included).
  std::string Row(int row) const;
  // len characters of row from column col, as UTF-8.
  std::string Text(int row, int col, int len) const;
  char32_t At(int col, int row) const;
  bool Contains(const std::string& utf8) const;
  // Row r with trailing blanks removed, as UTF-8.
  std::string Trimmed(int row) const;
  bool RowBlank(int row) const;
  // The whole screen, framed with row numbers, for failure messages.
  std::string Dump() const;
};

// The colours of a cell as SGR parameters: fg 30-37 or 90-97 (39 default),
// bg 40-47 or 100-107 (49 default).
// A colour as SGR names it: 30-37 and 90-97 (40-47, 100-107 for the
// background) for the 16 indexed colours, 1000 + n for colour n of the
// 256-colour palette, kDirectColour | 0xRRGGBB for a direct colour.
constexpr int kDirectColour = 1 << 24;
struct Colours {
  int fg = 39;
  int bg = 49;
  bool operator==(const Colours&) const = default;
};

// The 16 PC colours as the tests' tmux pane (TERM=tmux-256color) is told
// them: the nearest of the 256-colour palette.
constexpr int kPc256[16] = {1016, 1019, 1034, 1037, 1124, 1127, 1130, 1248,
                            1240, 1063, 1083, 1087, 1203, 1207, 1227, 1231};

struct ColourScreen {
  Screen text;
  std::vector<std::vector<Colours>> cells;  // [row-1][col-1]
  Colours At(int col, int row) const { return cells[row - 1][col - 1]; }
};

// Reads a "capture-pane -p -e" capture into text and colours.
ColourScreen ParseEscapeCapture(const std::string& capture);

std::string Utf8(const std::u32string& s);
std::u32string FromUtf8(const std::string& s);
std::string ShellQuote(const std::string& s);

// What the program is started with.
struct SessionOptions {
  std::vector<std::string> args;  // after the program's name
  EnvList env;                    // added to, or replacing, the test environment
  std::string stdinPath;          // empty: the terminal
  std::string banner;             // printed on the terminal before the program starts
};

class TmuxSession {
 public:
  TmuxSession(const std::filesystem::path& workDir, SessionOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // False when tmux could not be started; Error() says why.
  bool Started() const { return started_; }
  const std::string& Error() const { return error_; }

  // tmux key names, each one key: "F10", "M-x", "C-c", "Enter", "M-F10".
  void SendKeys(std::initializer_list<std::string> keys);
  // Text typed as it stands (send-keys -l).
  void SendText(const std::string& text);
  // Bytes handed to the program exactly as given (send-keys -H).
  void SendRaw(const std::string& bytes);
  // An SGR mouse report: press (M) or release (m) of button (0 left, 1
  // middle, 2 right) at screen column col, row row, counted from 1.
  void SendMouse(int button, int col, int row, bool press);
  // Press and release at one cell.
  void Click(int col, int row, int button = 0);

  // Bytes written to the pane's terminal as output, as if some other
  // program had written on the terminal the program runs in.
  void WriteToTerminal(const std::string& bytes);

  Screen Capture();
  std::string CaptureEscapes();
  ColourScreen CaptureColours();
  // A tmux format of the pane, e.g. "#{mouse_any_flag}".
  std::string PaneFormat(const std::string& format);

  // Polls the screen every 20 ms until pred holds; false after timeout, or
  // as soon as the program has ended with a screen that does not match.
  // Last() is the last screen seen.
  bool WaitFor(const std::function<bool(const Screen&)>& pred,
               std::chrono::milliseconds timeout = kWait);
  bool WaitForText(const std::string& utf8, std::chrono::milliseconds timeout = kWait);
  const Screen& Last() const { return last_; }

  // The exit code once the program has ended and tmux has shown all it wrote.
  std::optional<int> ExitCode();
  std::optional<int> WaitExit(std::chrono::milliseconds timeout = kWait);
  // What the program wrote on its standard error.
  std::string Stderr() const;

 private:
  int Tmux(const std::vector<std::string>& args, std::string* out = nullptr);

  std::string socket_;
  std::filesystem::path control_;
  bool started_ = false;
  bool settled_ = false;
  std::string error_;
  Screen last_;
};

// A program run directly, not in tmux, for the cases without a terminal.
struct DirectRun {
  int exitCode = -1;  // -1: did not end normally
  std::string out;
  std::string err;
};
DirectRun RunDirect(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                    const std::string& stdinPath = "/dev/null");

// Runs argv (searched in PATH) with the given environment; stdout is
// collected into out when it is not null.  Returns the exit status, or -1.
int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
            std::string* out, const std::string& stdinPath, const std::string& stdoutPath,
            const std::string& stderrPath);

// A file's bytes (empty when it cannot be read).
std::string ReadBytes(const std::filesystem::path& p);

// A settings file: 250 cpm, 600 Hz, no extra spacing, the speaker, hidden
// text on, and the set given (short characters make runs go quickly).
std::string FastSettings(const std::string& set);

// The environment every program under test starts from: this process's own
// with tmux's variables removed, the locale, and no devices of this machine.
EnvList TestEnvironment(const std::filesystem::path& controlDir);

}  // namespace zte2e
