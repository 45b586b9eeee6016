// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/e2e/tmux_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Runs a program either inside a private tmux server or directly, and turns what it shows and
// writes into data a test can check. BuildEnvp prepares the variables and Spawn starts the
// process; Tmux, RunDirect and RunTool all go through Spawn. A session builds one shell command
// line, hands it to new-session, then sends input and reads the screen with further short tmux
// calls. Captured text is decoded to code points and fitted to a fixed grid, with colours
// alongside if asked for. The session's state lies in its control folder, where the files for the
// exit code and standard error appear, so the destructor stops the server before removing the
// folder.
extern char** environ;

namespace zte2e {
namespace fs = std::filesystem;

namespace {

// Variables of the test's own environment that must not reach tmux or the
// program: a surrounding tmux, and settings that change what is drawn.
const std::vector<std::string> kDropped = {
    "TMUX",   "TMUX_PANE", "NO_COLOR",  "ZELTRAN_VIDEO", "LC_ALL",
    "LC_CTYPE", "COLUMNS", "LINES",     "COLORTERM",     "XTERM_VERSION"};

// mkdtemp overwrites the six X's in place, so it needs the writable buffer of a string. An empty
// result means failure, and callers test for it before building any path on it.
std::string MakeTempDir(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// environ without the dropped names, then the given settings on top.
constexpr const char* kEndedTitle = "zeltran-e2e-ended";

// An inherited entry is also left out when set has the same name, so the new value does not stand
// beside an old one. Only inherited entries are filtered: a name in kDropped still gets through
// when set supplies it.
std::vector<std::string> BuildEnvp(const EnvList& set) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& d : kDropped) drop = drop || name == d;
    for (const auto& [k, v] : set) drop = drop || name == k;
    if (!drop) out.push_back(entry);
  }
  for (const auto& [k, v] : set) out.push_back(k + "=" + v);
  return out;
}

// Applies the parameters of one SGR sequence to the running colours. Attributes other than colour,
// such as 1 for bold, match no branch and change nothing.
void AppendSgr(Colours& c, const std::string& params) {
  std::vector<int> p;
  std::string cur;
  // The added ";" closes the last number. "1;31" gives {1, 31}, and empty parameters give {0}, so
  // a bare ESC[m resets the colours as SGR requires.
  for (char ch : params + ";") {
    if (ch == ';' || ch == ':') {
      p.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i];
    if (v == 0) {
      c = Colours{};
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97) || v == 39) {
      c.fg = v;
    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107) || v == 49) {
      c.bg = v;
    } else if ((v == 38 || v == 48) && i + 1 < p.size()) {
      int base = v == 38 ? 30 : 40;
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        int n = p[i + 2];
        // Palette numbers below 16 fold into the plain SGR codes, so both spellings of a colour
        // compare equal: 38;5;9 gives 30 + 60 + 9 - 8 = 91 and 48;5;4 gives 44. Higher ones stay
        // apart: 38;5;196 gives 1196.
        int mapped = n < 8 ? base + n : n < 16 ? base + 60 + n - 8 : 1000 + n;
        (v == 38 ? c.fg : c.bg) = mapped;
        // Steps over the 5 and the palette number, which would otherwise be read as SGR codes of
        // their own.
        i += 2;
      } else if (p[i + 1] == 2 && i + 4 < p.size()) {
        // Direct colour: 0xRRGGBB above every palette number.
        (v == 38 ? c.fg : c.bg) = kDirectColour | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
        i += 4;
      }
    }
  }
}

}  // namespace

// ---- text helpers ----------------------------------------------------------

std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // For example U+2591 becomes E2 96 91: the top four bits, then two groups of six.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Gives one char32_t per code point, so that an index into the result can serve as a screen
// column.
std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow. A continuation byte met in this place matches no
    // pattern and gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // A bad lead byte or a sequence cut off by the end of the string becomes one U+FFFD, and
    // decoding resumes at the very next byte, so the loop always advances.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Inside single quotes the shell treats everything but the quote itself as plain text. A quote
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
// An empty string gives '', which still counts as an argument.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// ---- Screen ----------------------------------------------------------------

namespace {
// Forces the grid to kRows by kCols: missing rows become blank, surplus rows are dropped, and long
// or short rows are cut or padded. Lookups within 80 x 25 therefore work even on an empty capture.
Screen ScreenFromLines(const std::vector<std::u32string>& lines) {
  Screen s;
  for (int r = 0; r < kRows; ++r) {
    std::u32string row = r < static_cast<int>(lines.size()) ? lines[r] : std::u32string();
    row.resize(kCols, U' ');
    s.rows.push_back(row);
  }
  return s;
}
}  // namespace

// at() throws std::out_of_range for a row outside the grid, row 0 included, and for any row of a
// Screen that was never filled.
std::string Screen::Row(int row) const { return Utf8(rows.at(row - 1)); }

// A len running past the right edge is cut short by substr rather than refused.
std::string Screen::Text(int row, int col, int len) const {
  return Utf8(rows.at(row - 1).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len)));
}

// Takes the column first, whereas Text takes the row first.
char32_t Screen::At(int col, int row) const { return rows.at(row - 1).at(col - 1); }

// Searches row by row, so text that wraps onto the next row is not found.
bool Screen::Contains(const std::string& utf8) const {
  std::u32string needle = FromUtf8(utf8);
  for (const auto& r : rows)
    if (r.find(needle) != std::u32string::npos) return true;
  return false;
}

std::string Screen::Trimmed(int row) const {
  std::u32string r = rows.at(row - 1);
  while (!r.empty() && r.back() == U' ') r.pop_back();
  return Utf8(r);
}

bool Screen::RowBlank(int row) const { return Trimmed(row).empty(); }

std::string Screen::Dump() const {
  std::string out = "\n     +" + std::string(kCols, '-') + "+\n";
  for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%4d |", r);
    out += num + Row(r) + "|\n";
  }
  return out + "     +" + std::string(kCols, '-') + "+\n";
}

// lines and attrs grow in step: each stored character pushes one Colours, so the two share
// indexes. cur lives outside the rows because SGR colours stay in force across a line break.
ColourScreen ParseEscapeCapture(const std::string& capture) {
  ColourScreen cs;
  std::vector<std::u32string> lines(1);
  std::vector<std::vector<Colours>> attrs(1);
  Colours cur;
  std::u32string text = FromUtf8(capture);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == U'\x1b') {
      if (i + 1 < text.size() && text[i + 1] == U'[') {
        std::size_t j = i + 2;
        std::string params;
        while (j < text.size() && ((text[j] >= U'0' && text[j] <= U'9') || text[j] == U';' ||
                                   text[j] == U':' || text[j] == U'?')) {
          params += static_cast<char>(text[j]);
          ++j;
        }
        // Only a sequence ending in "m" sets colours; others are skipped with their parameters.
        if (j < text.size() && text[j] == U'm') AppendSgr(cur, params);
        // Rests on the final byte, which the loop's own ++i then passes.
        i = j;
      } else if (i + 1 < text.size() && text[i + 1] == U']') {
        // OSC (hyperlinks): skip to BEL or ST.
        std::size_t j = i + 2;
        while (j < text.size() && text[j] != U'\a' &&
               !(text[j] == U'\x1b' && j + 1 < text.size() && text[j + 1] == U'\\'))
          ++j;
        // ST is two characters, ESC and a backslash, so i must rest on the second; BEL is one.
        // With no terminator, j is at the end and the parse stops.
        i = (j < text.size() && text[j] == U'\x1b') ? j + 1 : j;
      } else {
        ++i;
      }
      continue;
    }
    if (c == U'\n') {
      lines.emplace_back();
      attrs.emplace_back();
      continue;
    }
    lines.back() += c;
    attrs.back().push_back(cur);
  }
  cs.text = ScreenFromLines(lines);
  for (int r = 0; r < kRows; ++r) {
    std::vector<Colours> row = r < static_cast<int>(attrs.size()) ? attrs[r] : std::vector<Colours>();
    // Brings the row to kCols cells, the same shape as cs.text, so one pair of coordinates serves
    // both.
    row.resize(kCols, cur);
    cs.cells.push_back(row);
  }
  return cs;
}

// ---- running tools ---------------------------------------------------------

namespace {

// Runs one process to its end and returns its exit status, or -1 if it could not be started, could
// not be waited for or was ended by a signal. When out is given, stdoutPath is ignored.
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
          std::string* out, const std::string& stdinPath, const std::string& stdoutPath,
          const std::string& stderrPath, const std::string& workDir) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int pipefd[2] = {-1, -1};
  posix_spawn_file_actions_addopen(&fa, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                   O_RDONLY, 0);
  if (out) {
    // Close-on-exec keeps the original pipe ends out of the child; the copy dup2 makes on
    // descriptor 1 does not carry the flag and stays open.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // Appends where stdout truncates, so the messages of successive calls gather in one file. Tmux
  // relies on this for tmux.err.
  posix_spawn_file_actions_addopen(&fa, 2, stderrPath.empty() ? "/dev/null" : stderrPath.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  // File actions run in the order added, so relative redirection paths are opened from the
  // caller's folder, before this change of folder.
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());

  std::vector<char*> av;
  // The pointers borrow from argv and envp, which must stay unchanged until the spawn returns. The
  // cast only satisfies the char* signature.
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  av.push_back(nullptr);
  std::vector<char*> ev;
  for (const auto& e : envp) ev.push_back(const_cast<char*>(e.c_str()));
  ev.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, av[0], &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end has to go, or the read loop below would never see end of file.
  if (out) ::close(pipefd[1]);
  if (rc != 0) {
    if (out) ::close(pipefd[0]);
    return -1;
  }
  if (out) {
    char buf[8192];
    for (;;) {
      // The pipe is drained before waitpid: a child with more output than the pipe holds would
      // block on writing while the parent waited for it to exit.
      ssize_t n = ::read(pipefd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out->append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipefd[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Passes envp on exactly as given: neither kDropped nor TestEnvironment is applied here.
int RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& envp,
            std::string* out, const std::string& stdinPath, const std::string& stdoutPath,
            const std::string& stderrPath) {
  return Spawn(argv, envp, out, stdinPath, stdoutPath, stderrPath, {});
}

// Returns only the settings to add. Merging them with the inherited variables is left to
// BuildEnvp, or to the exports in the session's wrapper.
EnvList TestEnvironment(const fs::path& controlDir) {
  return {
      {"LANG", "C.UTF-8"},
      {"ZELTRAN_AUDIO", "none"},
      {"ZELTRAN_GAMEPORT", "none"},
      {"ZELTRAN_KEYER", "none"},
      {"ZELTRAN_SOUNDCARD", "none"},
      // Never this machine's own serial ports or printer.
      {"ZELTRAN_COM1", "none"},
      {"ZELTRAN_COM2", "none"},
      {"ZELTRAN_COM3", "none"},
      {"ZELTRAN_COM4", "none"},
      {"ZELTRAN_LPT1", (controlDir / "lpt1.out").string()},
      {"TEMP", controlDir.string() + "/"},
  };
}

DirectRun RunDirect(const std::vector<std::string>& args, const fs::path& workDir,
                    const std::string& stdinPath) {
  DirectRun r;
  std::string ctl = MakeTempDir("zeltran-e2e-run-");
  if (ctl.empty()) return r;
  std::vector<std::string> argv{ZELTRAN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  fs::path outPath = fs::path(ctl) / "stdout", errPath = fs::path(ctl) / "stderr";
  // Both streams go to files and are read after the program has ended, so neither can fill a pipe
  // and stall it. A failed start leaves exitCode at -1.
  r.exitCode = Spawn(argv, BuildEnvp(TestEnvironment(ctl)), nullptr, stdinPath, outPath.string(),
                     errPath.string(), workDir.string());
  r.out = ReadBytes(outPath);
  r.err = ReadBytes(errPath);
  std::error_code ec;
  fs::remove_all(ctl, ec);
  return r;
}

// ---- TmuxSession -----------------------------------------------------------

int TmuxSession::Tmux(const std::vector<std::string>& args, std::string* out) {
  // -S selects this session's own server, and -f /dev/null keeps a user's tmux configuration from
  // changing keys or display.
  std::vector<std::string> argv{"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  // tmux takes its default shell from SHELL, and the wrapper is written for a POSIX shell.
  std::vector<std::string> envp = BuildEnvp({{"LANG", "C.UTF-8"}, {"SHELL", "/bin/sh"}});
  return Spawn(argv, envp, out, {}, {}, (control_ / "tmux.err").string(), {});
}

// Failures are left in error_ with started_ false, so a caller must check Started() before using
// the session.
TmuxSession::TmuxSession(const fs::path& workDir, SessionOptions options) {
  control_ = MakeTempDir("zeltran-e2e-ctl-");
  if (control_.empty()) {
    error_ = "cannot create a control folder";
    return;
  }
  // The server's socket lives in the control folder: private to this
  // session, and gone with the folder.
  socket_ = (control_ / "tmux.sock").string();

  // The wrapper: the program's environment, its folder, its stderr into a
  // file; afterwards the exit code into a file (renamed into place, so it is
  // never read half written), and the pane kept open without drawing.
  EnvList env = TestEnvironment(control_);
  for (const auto& [k, v] : options.env) {
    bool replaced = false;
    for (auto& [ek, ev] : env)
      if (ek == k) ev = v, replaced = true;
    if (!replaced) env.emplace_back(k, v);
  }
  // tmux sets TMUX and TMUX_PANE again inside the pane, so filtering its own environment is not
  // enough. The unset comes before the exports so that options.env may still set one of these
  // names.
  std::string cmd = "unset";
  for (const auto& d : kDropped) cmd += " " + d;
  cmd += "; ";
  for (const auto& [k, v] : env) cmd += "export " + k + "=" + ShellQuote(v) + "; ";
  // If cd fails, the program does not run and the status of cd is what gets recorded as the exit
  // code.
  cmd += "cd " + ShellQuote(workDir.string()) + " && { ";
  // The banner is an argument and not the format, so a % in it is printed as it stands.
  if (!options.banner.empty()) cmd += "printf '%s\\n' " + ShellQuote(options.banner) + "; ";
  cmd += ShellQuote(ZELTRAN_BINARY);
  for (const auto& a : options.args) cmd += " " + ShellQuote(a);
  if (!options.stdinPath.empty()) cmd += " <" + ShellQuote(options.stdinPath);
  cmd += " 2>" + ShellQuote((control_ / "stderr").string()) + "; }; ";
  // Must come straight after the group, since any command in between would replace $?.
  cmd += "echo $? >" + ShellQuote((control_ / "code.tmp").string()) + "; ";
  // The pane's title, set on the terminal after all the program's output,
  // tells when tmux has taken in the last of it.
  cmd += "printf '\\033]2;%s\\033\\\\' " + std::string(kEndedTitle) + "; ";
  cmd += "mv " + ShellQuote((control_ / "code.tmp").string()) + " " +
         ShellQuote((control_ / "code").string()) + "; ";
  // The pane closes when sleep ends, so the last screen can be read for ten minutes.
  cmd += "exec sleep 600";

  int rc = Tmux({"new-session", "-d", "-s", "e2e", "-x", std::to_string(kCols), "-y",
                 std::to_string(kRows), cmd});
  if (rc != 0) {
    error_ = "tmux new-session failed (" + std::to_string(rc) + "): " + ReadBytes(control_ / "tmux.err");
    return;
  }
  started_ = true;
  // Tests address cells by fixed coordinates, so a pane of another size is refused here.
  std::string size = PaneFormat("#{pane_width}x#{pane_height}");
  if (size != "80x25") {
    error_ = "the pane is " + size + ", not 80x25";
    started_ = false;
  }
}

TmuxSession::~TmuxSession() {
  // Tests socket_ and not started_, because a session refused for its size still has a server
  // running.
  if (!socket_.empty()) Tmux({"kill-server"});
  std::error_code ec;
  if (!control_.empty()) fs::remove_all(control_, ec);
}

// A failed call is recorded as a non-fatal test failure, so the test goes on.
void TmuxSession::SendKeys(std::initializer_list<std::string> keys) {
  std::vector<std::string> args{"send-keys", "-t", "e2e"};
  args.insert(args.end(), keys.begin(), keys.end());
  if (Tmux(args) != 0) ADD_FAILURE() << "tmux send-keys failed: " << ReadBytes(control_ / "tmux.err");
}

// Without -l, tmux would take a text such as "Enter" for the key of that name.
void TmuxSession::SendText(const std::string& text) {
  if (Tmux({"send-keys", "-t", "e2e", "-l", text}) != 0)
    ADD_FAILURE() << "tmux send-keys -l failed: " << ReadBytes(control_ / "tmux.err");
}

void TmuxSession::SendRaw(const std::string& bytes) {
  std::vector<std::string> args{"send-keys", "-t", "e2e", "-H"};
  // unsigned char matters: byte 0xE2 must print as "e2", while a negative char would widen to
  // eight digits and overrun the meaning of hex.
  for (unsigned char b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", b);
    args.emplace_back(hex);
  }
  if (Tmux(args) != 0) ADD_FAILURE() << "tmux send-keys -H failed: " << ReadBytes(control_ / "tmux.err");
}

void TmuxSession::SendMouse(int button, int col, int row, bool press) {
  SendRaw("\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) +
          (press ? "M" : "m"));
}

void TmuxSession::Click(int col, int row, int button) {
  // One report of the press and one of the release, in one write.
  std::string press = "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" +
                      std::to_string(row);
  // Click(40, 8, 2) sends ESC[<2;40;8M followed by ESC[<2;40;8m.
  SendRaw(press + "M" + press + "m");
}

void TmuxSession::WriteToTerminal(const std::string& bytes) {
  std::string tty = PaneFormat("#{pane_tty}");
  // O_NOCTTY keeps the pane's terminal from becoming the test process's controlling terminal.
  int fd = ::open(tty.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "cannot open the pane's terminal " << tty << ": " << std::strerror(errno);
    return;
  }
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    ADD_FAILURE() << "short write to " << tty;
  ::close(fd);
}

// -N keeps trailing spaces. If tmux fails, the failure is recorded and the screen comes back
// blank.
Screen TmuxSession::Capture() {
  std::string out;
  if (Tmux({"capture-pane", "-p", "-N", "-t", "e2e"}, &out) != 0) {
    ADD_FAILURE() << "tmux capture-pane failed: " << ReadBytes(control_ / "tmux.err");
  }
  std::vector<std::u32string> lines;
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(FromUtf8(line));
  return ScreenFromLines(lines);
}

std::string TmuxSession::CaptureEscapes() {
  std::string out;
  if (Tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"}, &out) != 0) {
    ADD_FAILURE() << "tmux capture-pane -e failed: " << ReadBytes(control_ / "tmux.err");
  }
  return out;
}

// Text and colours come from a single capture, so they show the same moment.
ColourScreen TmuxSession::CaptureColours() { return ParseEscapeCapture(CaptureEscapes()); }

// The line end is stripped so callers can compare exactly. A tmux failure is not reported here and
// usually shows as an empty string.
std::string TmuxSession::PaneFormat(const std::string& format) {
  std::string out;
  Tmux({"display-message", "-p", "-t", "e2e", format}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TmuxSession::WaitFor(const std::function<bool(const Screen&)>& pred,
                          std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Must be read before the capture: a program ending between the two would otherwise have its
    // final screen missed.
    bool ended = ExitCode().has_value();
    last_ = Capture();
    if (pred(last_)) return true;
    // Once the program has ended and its screen was read after that, the
    // screen cannot change any more.
    if (ended || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool TmuxSession::WaitForText(const std::string& utf8, std::chrono::milliseconds timeout) {
  return WaitFor([&](const Screen& s) { return s.Contains(utf8); }, timeout);
}

// An empty result covers both a running program and one whose output tmux has not fully shown.
// settled_ stays true once set, so later calls no longer ask tmux for the title.
std::optional<int> TmuxSession::ExitCode() {
  std::string text = ReadBytes(control_ / "code");
  if (text.empty()) return std::nullopt;
  // The code is there before tmux may have read the program's last output
  // from the terminal; the screen is final once the title has arrived.
  if (!settled_) settled_ = PaneFormat("#{pane_title}") == kEndedTitle;
  if (!settled_) return std::nullopt;
  // atoi stops at the newline echo wrote. A program ended by a signal appears as the shell's
  // status above 128, not as -1.
  return std::atoi(text.c_str());
}

std::optional<int> TmuxSession::WaitExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked before the deadline, so even a zero timeout gets one look.
    if (auto code = ExitCode()) return code;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

std::string TmuxSession::Stderr() const { return ReadBytes(control_ / "stderr"); }

// A missing file and an empty one look alike; ExitCode reads both as not ended yet.
std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string FastSettings(const std::string& set) {
  // Built from a list of characters because a string literal starting with a zero byte would give
  // an empty string.
  std::string s = {'\x00', '\xFA', '\x02', '\x58', '\x00', '\x00', '\x12', '\x01', '\x00', '\x00'};
  // The set is preceded by its length in one byte, 7 for "etianms", so it must not exceed 255
  // bytes.
  s.push_back(static_cast<char>(set.size()));
  return s + set;
}

}  // namespace zte2e
