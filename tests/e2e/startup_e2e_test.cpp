// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in an 80 x 25 tmux pane: start-up with the logo and the
// main screen, the status panel, the ways out with their exit codes and
// what they leave on the terminal, the catalogue failures, the settings file
// commands, the colours, the mouse switch and the runs without a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace fs = std::filesystem;
using namespace zte2e;

namespace {

const fs::path kCatalogue = fs::path(ZELTRAN_SOURCE_DIR) / "data" / "ZELTRAN.ZLT";
const std::string kDefaultSet = "abcdefghijklmnopqrstuvwxyz1234567890?!/=";
const std::string kTitle = std::string("         Zeltran ") + ZELTRAN_VERSION;

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

// The messages of a catalogue, read by its own rules: lines end in CR and
// one more byte, lines starting with "#" are comments.  [0] is unused.
std::vector<std::string> ReadMessages(const fs::path& file) {
  std::string bytes = ReadBytes(file);
  std::vector<std::string> msgs(1);
  std::size_t pos = 0;
  while (msgs.size() <= 70) {
    std::size_t cr = bytes.find('\r', pos);
    if (cr == std::string::npos) break;
    std::string line = bytes.substr(pos, cr - pos);
    pos = cr + 2;
    if (!line.empty() && line[0] == '#') continue;
    msgs.push_back(line.substr(0, 255));
  }
  return msgs;
}

std::string Pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Repeat(const std::string& utf8, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += utf8;
  return out;
}

bool OnlyOf(const std::u32string& row, const std::u32string& allowed) {
  for (char32_t c : row)
    if (allowed.find(c) == std::u32string::npos) return false;
  return true;
}

// ---- what the screens look like ---------------------------------------------

bool IsLogo(const Screen& s) {
  if (!s.RowBlank(1) || !s.RowBlank(6) || !s.RowBlank(13)) return false;
  const char* bands[4] = {"░", "▒", "▓", "█"};
  for (int i = 0; i < 4; ++i) {
    if (s.Row(2 + i) != Repeat(bands[i], 79) + " ") return false;       // rows 2-5
    if (i > 0 && s.Row(17 - i) != Repeat(bands[i], 79) + " ") return false;  // rows 14-16
  }
  if (s.Text(17, 1, 79) != Repeat("░", 79)) return false;
  for (int r = 7; r <= 12; ++r)
    if (s.RowBlank(r) || !OnlyOf(s.rows[r - 1], U" █▀")) return false;
  for (int r = 18; r <= 25; ++r)
    if (!s.RowBlank(r)) return false;
  return true;
}

// The farewell: twelve rows of block lettering, nothing else on the screen.
bool IsFarewell(const Screen& s) {
  for (int r = 1; r <= 12; ++r)
    if (s.RowBlank(r) || !OnlyOf(s.rows[r - 1], U" ▒█▀▄")) return false;
  for (int r = 13; r <= 25; ++r)
    if (!s.RowBlank(r)) return false;
  return true;
}

bool HasTitle(const Screen& s) { return s.Trimmed(1) == kTitle; }

// Rows of the command pane (columns 3-44, rows 15-24) that hold a bare prompt.
int PromptCount(const Screen& s) {
  int n = 0;
  for (int r = 15; r <= 24; ++r)
    if (TrimRight(s.Text(r, 3, 42)) == ":") ++n;
  return n;
}

bool SendPaneBlank(const Screen& s) {
  for (int r = 2; r <= 13; ++r)
    if (TrimRight(s.Text(r, 2, 78)) != "") return false;
  return true;
}

// ---- fixture ------------------------------------------------------------------

class ZeltranE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = "/tmp/zeltran-e2e-work-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    work_ = tmpl;
    ASSERT_TRUE(fs::exists(kCatalogue)) << kCatalogue;
    fs::copy_file(kCatalogue, work_ / "ZELTRAN.ZLT");
    msgs_ = ReadMessages(kCatalogue);
    ASSERT_EQ(msgs_.size(), 71u) << "the shipped catalogue does not hold 70 messages";
    // The texts compared with the screen are plain ASCII, so their bytes are
    // what the terminal shows.
    for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, 55, 56})
      for (char c : Msg(n))
        ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "message " << n << " is not plain ASCII: " << Msg(n);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  const std::string& Msg(int n) const { return msgs_.at(static_cast<std::size_t>(n)); }

  // A value line of the status panel: text before, the number, text after,
  // as it stands in the panel's 25 columns.
  std::string ValueLine(int before, const std::string& value, int after) const {
    return Pad(Msg(before) + value + Msg(after), 25);
  }

  // The status panel (columns 54-78) shows these values and this set.
  ::testing::AssertionResult StatusShows(const Screen& s, const std::string& cpm,
                                         const std::string& tone, const std::string& spacing,
                                         const std::string& device, const std::string& set) const {
    struct Line {
      int row;
      std::string want;
    };
    std::vector<Line> lines = {{15, Pad("", 25)},
                               {16, ValueLine(3, cpm, 7)},
                               {17, ValueLine(4, tone, 8)},
                               {18, ValueLine(5, spacing, 9)},
                               {19, ValueLine(6, device, 10)},
                               {20, Pad("", 25)}};
    std::size_t i = 0;
    for (; i * 25 < set.size() || i == 0; ++i)
      lines.push_back({21 + static_cast<int>(i), Pad(set.substr(i * 25, 25), 25)});
    if (21 + i <= 24) lines.push_back({21 + static_cast<int>(i), Pad("", 25)});
    for (const auto& l : lines) {
      if (s.Text(l.row, 54, 25) != l.want)
        return ::testing::AssertionFailure() << "status row " << l.row << " is \"" << s.Text(l.row, 54, 25)
                                             << "\", expected \"" << l.want << "\"" << s.Dump();
    }
    return ::testing::AssertionSuccess();
  }

  bool IsMainScreenAtPrompt(const Screen& s) const {
    return HasTitle(s) && s.Text(16, 54, static_cast<int>(Msg(3).size())) == Msg(3) && PromptCount(s) >= 1;
  }

  std::unique_ptr<TmuxSession> Start(SessionOptions o = {}) {
    auto s = std::make_unique<TmuxSession>(work_, std::move(o));
    EXPECT_TRUE(s->Started()) << s->Error();
    return s;
  }

  // Waits for the logo, dismisses it with an ordinary key and waits for the
  // first prompt.
  void PassLogo(TmuxSession& s) {
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitFor(IsLogo)) << "no logo screen" << s.Last().Dump() << "stderr: " << s.Stderr();
    s.SendText("x");
    ASSERT_TRUE(s.WaitFor([&](const Screen& sc) { return IsMainScreenAtPrompt(sc); }))
        << "no main screen after a key on the logo" << s.Last().Dump();
  }

  // Sends an extended key that runs no command and waits for the prompt it
  // makes: everything sent before it has been taken by then.
  void Sync(TmuxSession& s) {
    int before = PromptCount(s.Capture());
    s.SendKeys({"M-a"});
    ASSERT_TRUE(s.WaitFor([&](const Screen& sc) { return PromptCount(sc) == before + 1; }))
        << "the prompt after Alt-A did not come" << s.Last().Dump();
  }

  fs::path work_;
  std::vector<std::string> msgs_;
};

// ---- start-up ----------------------------------------------------------------

TEST_F(ZeltranE2E, LogoWaitsForAKeyThenMainScreenShowsTheDefaults) {
  auto s = Start();
  ASSERT_TRUE(s->WaitFor(IsLogo)) << s->Last().Dump() << "stderr: " << s->Stderr();
  EXPECT_FALSE(s->ExitCode().has_value());
  s->SendText("x");
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return IsMainScreenAtPrompt(sc); })) << s->Last().Dump();
  Screen sc = s->Capture();

  EXPECT_EQ(sc.Row(1), Pad(kTitle, 80));
  EXPECT_TRUE(SendPaneBlank(sc)) << sc.Dump();
  EXPECT_TRUE(StatusShows(sc, "60", "600", "0", "1", kDefaultSet));
  // The command pane: an empty line, message 2, then the first prompt.
  EXPECT_TRUE(TrimRight(sc.Text(15, 3, 42)).empty()) << sc.Dump();
  EXPECT_EQ(sc.Text(16, 3, 42), Pad(Msg(2), 42)) << sc.Dump();
  EXPECT_EQ(TrimRight(sc.Text(18, 3, 42)), ":") << sc.Dump();
  EXPECT_EQ(PromptCount(sc), 1) << sc.Dump();
  // The frame between the panes is empty.
  for (int r : {14, 25}) EXPECT_TRUE(sc.RowBlank(r)) << "row " << r << sc.Dump();
  // The mouse is reported in SGR form while the program runs.
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
  EXPECT_FALSE(s->ExitCode().has_value());
}

TEST_F(ZeltranE2E, ACatalogueWithLineFeedsAloneStartsWithTheSameTexts) {
  // What an editor of this system writes when it saves the catalogue.
  fs::path zlt = work_ / "ZELTRAN.ZLT";
  std::string lf;
  for (char c : ReadBytes(zlt))
    if (c != '\r') lf += c;
  WriteBytes(zlt, lf);
  auto s = Start();
  ASSERT_TRUE(s->WaitFor(IsLogo)) << s->Last().Dump() << "stderr: " << s->Stderr();
  s->SendText("x");
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return IsMainScreenAtPrompt(sc); })) << s->Last().Dump();
  Screen sc = s->Capture();
  EXPECT_EQ(sc.Text(16, 3, 42), Pad(Msg(2), 42)) << sc.Dump();
  EXPECT_TRUE(StatusShows(sc, "60", "600", "0", "1", kDefaultSet)) << sc.Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), 0);
}

// Whatever ends the logo is taken by the logo alone: an extended key or a
// click does not reach the main screen as a command.
struct LogoEnd {
  const char* name;
  enum { Text, Key, Click } how;
  const char* what;  // text or key name
  int button;
};

void PrintTo(const LogoEnd& c, std::ostream* os) { *os << c.name; }

class LogoEndE2E : public ZeltranE2E, public ::testing::WithParamInterface<LogoEnd> {};

TEST_P(LogoEndE2E, EndsTheLogoAndIsNotRunAsACommand) {
  const LogoEnd& p = GetParam();
  auto s = Start();
  ASSERT_TRUE(s->WaitFor(IsLogo)) << s->Last().Dump() << "stderr: " << s->Stderr();
  switch (p.how) {
    case LogoEnd::Text: s->SendText(p.what); break;
    case LogoEnd::Key: s->SendKeys({p.what}); break;
    case LogoEnd::Click: s->Click(40, 10, p.button); break;
  }
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return IsMainScreenAtPrompt(sc); }))
      << "the logo did not end" << s->Last().Dump();
  ASSERT_NO_FATAL_FAILURE(Sync(*s));
  Screen sc = s->Capture();
  EXPECT_FALSE(s->ExitCode().has_value()) << "the key that ended the logo ended the program";
  EXPECT_EQ(PromptCount(sc), 2) << sc.Dump();
  EXPECT_TRUE(SendPaneBlank(sc)) << "a command ran after the logo" << sc.Dump();
  EXPECT_TRUE(StatusShows(sc, "60", "600", "0", "1", kDefaultSet));
}

INSTANTIATE_TEST_SUITE_P(, LogoEndE2E,
                         ::testing::Values(LogoEnd{"OrdinaryKey", LogoEnd::Text, "q", 0},
                                           LogoEnd{"F10", LogoEnd::Key, "F10", 0},
                                           LogoEnd{"F6", LogoEnd::Key, "F6", 0},
                                           LogoEnd{"LeftClick", LogoEnd::Click, "", 0},
                                           LogoEnd{"RightClick", LogoEnd::Click, "", 2}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ZeltranE2E, F5RedrawsTheMainScreen) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Sync(*s));
  ASSERT_EQ(PromptCount(s->Capture()), 4);

  s->SendKeys({"F5"});
  // Cleared panes: message 2 and the old prompts are gone; the loop's next
  // pass writes a line break and one prompt.
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) {
    return HasTitle(sc) && PromptCount(sc) == 1 && !sc.Contains(TrimRight(Msg(2)));
  })) << s->Last().Dump();
  Screen sc = s->Capture();
  EXPECT_EQ(sc.Row(1), Pad(kTitle, 80));
  EXPECT_TRUE(TrimRight(sc.Text(15, 3, 42)).empty()) << sc.Dump();
  EXPECT_EQ(TrimRight(sc.Text(16, 3, 42)), ":") << sc.Dump();
  for (int r = 17; r <= 24; ++r) EXPECT_TRUE(TrimRight(sc.Text(r, 3, 42)).empty()) << sc.Dump();
  EXPECT_TRUE(SendPaneBlank(sc)) << sc.Dump();
  EXPECT_TRUE(StatusShows(sc, "60", "600", "0", "1", kDefaultSet));
  EXPECT_FALSE(s->ExitCode().has_value());
}

// F5 is the way to get a clean main screen back when something else has
// written on the terminal: what the terminal shows afterwards is the main
// screen, whatever it showed before.
TEST_F(ZeltranE2E, F5RepaintsWhatTheTerminalShows) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  // Stray output over the send pane, the title row and the status panel.
  s->WriteToTerminal("\x1b[5;10HSTRAY-OUTPUT\x1b[1;40HSTRAY-TITLE\x1b[20;60HSTRAY");
  ASSERT_TRUE(s->WaitForText("STRAY-OUTPUT")) << s->Last().Dump();
  ASSERT_NO_FATAL_FAILURE(Sync(*s));

  s->SendKeys({"F5"});
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) {
    return PromptCount(sc) == 1 && !sc.Contains(TrimRight(Msg(2)));
  })) << s->Last().Dump();
  Screen sc = s->Capture();
  EXPECT_FALSE(sc.Contains("STRAY"))
      << "after F5 the terminal still shows text the program never drew: the redraw sends only the "
         "cells that changed in the program's own copy of the screen, so F5 does not repaint a "
         "terminal that something else wrote on"
      << sc.Dump();
  EXPECT_EQ(sc.Row(1), Pad(kTitle, 80)) << sc.Dump();
  EXPECT_TRUE(SendPaneBlank(sc)) << sc.Dump();
  EXPECT_TRUE(StatusShows(sc, "60", "600", "0", "1", kDefaultSet));
}

// ---- the ways out --------------------------------------------------------------

struct Ending {
  const char* name;
  const char* key;  // nullptr: a left click on the top-left corner
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class EndingE2E : public ZeltranE2E, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingE2E, EndsWithCodeZeroAndLeavesTheFarewell) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  if (GetParam().key)
    s->SendKeys({GetParam().key});
  else
    s->Click(1, 1);
  std::optional<int> code = s->WaitExit();
  ASSERT_TRUE(code.has_value()) << "the program did not end" << s->Capture().Dump();
  EXPECT_EQ(*code, 0);
  Screen sc = s->Capture();
  EXPECT_TRUE(IsFarewell(sc)) << "the farewell is not what the terminal shows after the end" << sc.Dump();
  EXPECT_EQ(s->Stderr(), "");
  // The terminal is given back: no mouse reporting, the cursor shown.
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}#{mouse_sgr_flag}#{cursor_flag}"), "001");
  EXPECT_FALSE(fs::exists(work_ / "ZELTRAN.CFG")) << "nothing is saved on the way out";
}

INSTANTIATE_TEST_SUITE_P(, EndingE2E,
                         ::testing::Values(Ending{"F10", "F10"}, Ending{"AltX", "M-x"},
                                           Ending{"ClickTopLeft", nullptr}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Ctrl-C ends at once with 255, wherever the program is waiting for a key,
// without the farewell.
struct Interrupt {
  const char* name;
  int where;  // 0 logo, 1 prompt, 2 file-name prompt of Alt-F10
};

void PrintTo(const Interrupt& c, std::ostream* os) { *os << c.name; }

class InterruptE2E : public ZeltranE2E, public ::testing::WithParamInterface<Interrupt> {};

TEST_P(InterruptE2E, CtrlCEndsAtOnceWith255) {
  auto s = Start();
  if (GetParam().where == 0) {
    ASSERT_TRUE(s->WaitFor(IsLogo)) << s->Last().Dump();
  } else {
    ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  }
  if (GetParam().where == 2) {
    s->SendKeys({"M-F10"});
    ASSERT_TRUE(s->WaitForText(TrimRight(Msg(55)))) << s->Last().Dump();
    s->SendText("half");
  }
  s->SendKeys({"C-c"});
  std::optional<int> code = s->WaitExit();
  ASSERT_TRUE(code.has_value()) << "Ctrl-C did not end the program" << s->Capture().Dump();
  EXPECT_EQ(*code, 255);
  Screen sc = s->Capture();
  EXPECT_TRUE(sc.Contains("^C")) << sc.Dump();
  EXPECT_FALSE(IsFarewell(sc)) << "Ctrl-C showed the farewell" << sc.Dump();
  EXPECT_FALSE(sc.Contains("▄")) << "Ctrl-C drew farewell lettering" << sc.Dump();
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}#{mouse_sgr_flag}#{cursor_flag}"), "001");
  EXPECT_FALSE(fs::exists(work_ / "ZELTRAN.CFG"));
  EXPECT_FALSE(fs::exists(work_ / "half"));
}

INSTANTIATE_TEST_SUITE_P(, InterruptE2E,
                         ::testing::Values(Interrupt{"OnTheLogo", 0}, Interrupt{"AtThePrompt", 1},
                                           Interrupt{"AtTheFileNamePrompt", 2}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- the catalogue ---------------------------------------------------------------

struct BadCatalogue {
  const char* name;
  int code;
};

void PrintTo(const BadCatalogue& c, std::ostream* os) { *os << c.name; }

class BadCatalogueE2E : public ZeltranE2E, public ::testing::WithParamInterface<BadCatalogue> {
 protected:
  void Prepare() {
    std::string name = GetParam().name;
    fs::path zlt = work_ / "ZELTRAN.ZLT";
    std::string whole = ReadBytes(zlt);
    if (name == "Missing") {
      fs::remove(zlt);
    } else if (name == "First30Lines") {
      std::size_t pos = 0;
      for (int i = 0; i < 30; ++i) pos = whole.find("\r\n", pos) + 2;
      WriteBytes(zlt, whole.substr(0, pos));
    } else if (name == "LastLineWithoutItsLineFeed") {
      // Cut right after the carriage return of the 70th message.
      std::size_t pos = 0;
      int messages = 0;
      for (;;) {
        std::size_t cr = whole.find('\r', pos);
        ASSERT_NE(cr, std::string::npos);
        if (whole[pos] != '#' && ++messages == 70) {
          WriteBytes(zlt, whole.substr(0, cr + 1));
          break;
        }
        pos = cr + 2;
      }
    } else if (name == "IsAFolder") {
      fs::remove(zlt);
      fs::create_directory(zlt);
    } else if (name == "IsAFifo") {
      // Nothing writes to it: opening it to read must not wait.
      fs::remove(zlt);
      ASSERT_EQ(::mkfifo(zlt.c_str(), 0644), 0);
    }
  }
};

TEST_P(BadCatalogueE2E, StopsBeforeDrawingWithTheErrorNumber) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  // A line on the terminal before the program starts shows whether the
  // program drew or cleared anything.
  SessionOptions o;
  o.banner = "before zeltran";
  auto s = Start(o);
  std::optional<int> code = s->WaitExit();
  ASSERT_TRUE(code.has_value()) << "the program did not stop" << s->Capture().Dump();
  EXPECT_EQ(*code, GetParam().code);
  Screen sc = s->Capture();
  EXPECT_EQ(sc.Trimmed(1), "before zeltran") << "the terminal was drawn on" << sc.Dump();
  for (int r = 2; r <= 25; ++r) EXPECT_TRUE(sc.RowBlank(r)) << "row " << r << sc.Dump();
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}#{cursor_flag}"), "01");
  std::string err = s->Stderr();
  EXPECT_NE(err.find("ZELTRAN.ZLT"), std::string::npos) << "stderr: " << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  EXPECT_FALSE(fs::exists(work_ / "ZELTRAN.CFG"));
}

INSTANTIATE_TEST_SUITE_P(, BadCatalogueE2E,
                         ::testing::Values(BadCatalogue{"Missing", 2}, BadCatalogue{"First30Lines", 100},
                                           BadCatalogue{"LastLineWithoutItsLineFeed", 100},
                                           BadCatalogue{"IsAFolder", 21 /* EISDIR */},
                                           BadCatalogue{"IsAFifo", 22 /* EINVAL */}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// ---- settings files ----------------------------------------------------------------

std::string DefaultRecord() {
  return std::string("\x00\x3c\x02\x58\x00\x00\x12\x01\x00\x00\x28", 11) + kDefaultSet;
}

// 125 cpm, 800 Hz, spacing 3, controller COM 2 and keying COM 2, device 2,
// hidden text on, the set "abc".
std::string OwnRecord() { return std::string("\x00\x7d\x03\x20\x00\x03\x12\x02\x00\x00\x03", 11) + "abc"; }

class SaveE2E : public ZeltranE2E, public ::testing::WithParamInterface<const char*> {};

TEST_P(SaveE2E, AltF10WritesTheDefaultRecord) {
  std::string typed = GetParam();
  fs::path file = work_ / (typed.empty() ? "ZELTRAN.CFG" : typed);
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  s->SendKeys({"M-F10"});
  ASSERT_TRUE(s->WaitForText(TrimRight(Msg(55)))) << s->Last().Dump();
  EXPECT_FALSE(fs::exists(file)) << "written before the name was given";
  if (!typed.empty()) s->SendText(typed);
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return sc.Contains("OK.") && PromptCount(sc) == 2; }))
      << s->Last().Dump();
  std::string bytes = ReadBytes(file);
  EXPECT_EQ(bytes.size(), 51u);
  EXPECT_EQ(bytes, DefaultRecord());
  EXPECT_FALSE(s->Capture().Contains(TrimRight(Msg(56)))) << s->Capture().Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(, SaveE2E, ::testing::Values("", "own.cfg"), [](const auto& tp) {
  return std::string(*tp.param ? "NamedFile" : "EmptyNameMeansZeltranCfg");
});

struct Load {
  const char* name;
  const char* file;   // the file the record is written to
  const char* typed;  // nullptr: no Ctrl-F10, the file is read at start-up
};

void PrintTo(const Load& c, std::ostream* os) { *os << c.name; }

class LoadE2E : public ZeltranE2E, public ::testing::WithParamInterface<Load> {};

TEST_P(LoadE2E, StatusPanelShowsTheLoadedValues) {
  const Load& p = GetParam();
  if (!p.typed) WriteBytes(work_ / p.file, OwnRecord());
  auto s = Start();
  ASSERT_TRUE(s->WaitFor(IsLogo)) << s->Last().Dump();
  s->SendText("x");
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return HasTitle(sc) && PromptCount(sc) >= 1; }))
      << s->Last().Dump();
  if (p.typed) {
    // Written only now, so that the start-up cannot have read it.
    WriteBytes(work_ / p.file, OwnRecord());
    EXPECT_TRUE(StatusShows(s->Capture(), "60", "600", "0", "1", kDefaultSet));
    s->SendKeys({"C-F10"});
    ASSERT_TRUE(s->WaitForText(TrimRight(Msg(55)))) << s->Last().Dump();
    if (*p.typed) s->SendText(p.typed);
    s->SendKeys({"Enter"});
    ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return sc.Contains("OK.") && PromptCount(sc) == 2; }))
        << s->Last().Dump();
  }
  EXPECT_TRUE(StatusShows(s->Capture(), "125", "800", "3", "2", "abc"));
  EXPECT_EQ(ReadBytes(work_ / p.file), OwnRecord()) << "loading changed the file";
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(, LoadE2E,
                         ::testing::Values(Load{"AtStartUp", "ZELTRAN.CFG", nullptr},
                                           Load{"CtrlF10Named", "fast.cfg", "fast.cfg"},
                                           Load{"CtrlF10EmptyName", "ZELTRAN.CFG", ""}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ZeltranE2E, CtrlF10OnAMissingFileReportsAndKeepsTheSettings) {
  auto s = Start();
  ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  s->SendKeys({"C-F10"});
  ASSERT_TRUE(s->WaitForText(TrimRight(Msg(55)))) << s->Last().Dump();
  s->SendText("nothing.cfg");
  s->SendKeys({"Enter"});
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) {
    return sc.Contains(TrimRight(Msg(56))) && PromptCount(sc) == 2;
  })) << s->Last().Dump();
  Screen sc = s->Capture();
  EXPECT_FALSE(sc.Contains("OK.")) << sc.Dump();
  EXPECT_TRUE(StatusShows(sc, "60", "600", "0", "1", kDefaultSet));
  EXPECT_FALSE(fs::exists(work_ / "nothing.cfg"));
  EXPECT_FALSE(s->ExitCode().has_value());
}

// ---- colours ------------------------------------------------------------------------

// Yellow on brown and white on black as the pane's terminal is told them:
// the nearest of the 256 colours under tmux's TERM, exactly where true colour
// is announced, the 16-colour index where TERM says no more.
struct FrameColours {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  Colours frame, pane;
  const char* titleSgr;  // in the escapes of the title row
};

void PrintTo(const FrameColours& c, std::ostream* os) { *os << c.name; }

class FrameColoursE2E : public ZeltranE2E, public ::testing::WithParamInterface<FrameColours> {};

TEST_P(FrameColoursE2E, FrameIsYellowOnBrownAndPanesWhiteOnBlack) {
  const FrameColours& p = GetParam();
  SessionOptions o;
  o.env = p.env;
  auto s = Start(o);
  ASSERT_NO_FATAL_FAILURE(PassLogo(*s));
  ColourScreen cs = s->CaptureColours();
  ASSERT_TRUE(HasTitle(cs.text)) << cs.text.Dump();
  const Colours frame = p.frame, pane = p.pane;
  auto inPane = [](int col, int row) {
    return (row >= 2 && row <= 13 && col >= 2 && col <= 79) ||
           (row >= 15 && row <= 24 && ((col >= 2 && col <= 49) || (col >= 52 && col <= 79)));
  };
  int wrong = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      Colours want = inPane(col, row) ? pane : frame;
      Colours got = cs.At(col, row);
      if (row == 1 || inPane(col, row)) {
        if (got != want && wrong++ < 5)
          ADD_FAILURE() << "cell " << col << "," << row << " has fg " << got.fg << " bg " << got.bg
                        << ", expected fg " << want.fg << " bg " << want.bg;
      } else if (got.bg != frame.bg && wrong++ < 5) {
        // The rest of the frame holds only blanks: its background is what shows.
        ADD_FAILURE() << "frame cell " << col << "," << row << " has bg " << got.bg;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  // The escapes themselves carry the brown background on the title row.
  std::string esc = s->CaptureEscapes();
  std::string firstRow = esc.substr(0, esc.find('\n'));
  EXPECT_NE(firstRow.find(p.titleSgr), std::string::npos) << firstRow;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, FrameColoursE2E,
    ::testing::Values(
        FrameColours{"tmux256", {}, {kPc256[14], kPc256[6]}, {kPc256[15], kPc256[0]}, "48;5;130m"},
        FrameColours{"TrueColour",
                     {{"COLORTERM", "truecolor"}},
                     {kDirectColour | 0xFFFF55, kDirectColour | 0xAA5500},
                     {kDirectColour | 0xFFFFFF, kDirectColour | 0x000000},
                     "48;2;170;85;0m"},
        // PC brown (6) is ANSI colour 3 as a background; yellow (14) is bright 3.
        FrameColours{"SixteenColours", {{"TERM", "rxvt-unicode"}}, {93, 43}, {97, 40}, "43m"}),
    [](const ::testing::TestParamInfo<FrameColours>& i) { return std::string(i.param.name); });

// ---- the mouse switch --------------------------------------------------------------

struct MouseArgs {
  const char* name;
  std::vector<std::string> args;
  bool mouse;
};

void PrintTo(const MouseArgs& c, std::ostream* os) { *os << c.name; }

class MouseE2E : public ZeltranE2E, public ::testing::WithParamInterface<MouseArgs> {};

TEST_P(MouseE2E, SlashOneAloneAsFirstParameterSwitchesTheMouseOff) {
  const MouseArgs& p = GetParam();
  SessionOptions o;
  o.args = p.args;
  auto s = Start(o);
  ASSERT_TRUE(s->WaitFor(IsLogo)) << s->Last().Dump() << "stderr: " << s->Stderr();
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}#{mouse_sgr_flag}"), p.mouse ? "11" : "00");
  if (!p.mouse) {
    // No event can show that an ignored click has been read; a short look
    // is the best there is here.  It can only miss a fault, never invent one.
    s->Click(40, 10);
    EXPECT_FALSE(s->WaitFor([&](const Screen& sc) { return !IsLogo(sc); }, 500ms))
        << "a click ended the logo with the mouse off" << s->Last().Dump();
  }
  s->SendText("x");
  ASSERT_TRUE(s->WaitFor([&](const Screen& sc) { return IsMainScreenAtPrompt(sc); })) << s->Last().Dump();
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}#{mouse_sgr_flag}"), p.mouse ? "11" : "00");

  s->Click(1, 1);
  if (p.mouse) {
    EXPECT_EQ(s->WaitExit(), std::optional<int>(0)) << s->Capture().Dump();
    EXPECT_TRUE(IsFarewell(s->Capture())) << s->Capture().Dump();
    return;
  }
  // Alt-A after the click: once its prompt is there, the click has been read.
  ASSERT_NO_FATAL_FAILURE(Sync(*s));
  EXPECT_FALSE(s->ExitCode().has_value()) << "the click on the corner ended the program with /1";
  s->Click(60, 16, 2);  // a right click would start a run
  ASSERT_NO_FATAL_FAILURE(Sync(*s));
  EXPECT_TRUE(SendPaneBlank(s->Capture())) << s->Capture().Dump();
  s->SendKeys({"F10"});
  EXPECT_EQ(s->WaitExit(), std::optional<int>(0));
  EXPECT_TRUE(IsFarewell(s->Capture())) << s->Capture().Dump();
}

INSTANTIATE_TEST_SUITE_P(
    , MouseE2E,
    ::testing::Values(MouseArgs{"NoParameter", {}, true}, MouseArgs{"SlashOne", {"/1"}, false},
                      MouseArgs{"SlashOneAndMore", {"/1x"}, true},
                      MouseArgs{"SlashOneSecond", {"x", "/1"}, true},
                      MouseArgs{"SlashOneThenOthers", {"/1", "y"}, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

// ---- without a terminal, and the informational options -----------------------------

TEST_F(ZeltranE2E, WithoutATerminalStopsWithAMessage) {
  DirectRun r = RunDirect({}, work_);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.exitCode, -1) << "the program did not end normally";
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(r.out, "") << "something was sent to a standard output that is no terminal";
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(work_)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"ZELTRAN.ZLT"});
}

TEST_F(ZeltranE2E, WithoutATerminalOnInputNothingIsDrawn) {
  SessionOptions o;
  o.banner = "before zeltran";
  o.stdinPath = "/dev/null";
  auto s = Start(o);
  std::optional<int> code = s->WaitExit();
  ASSERT_TRUE(code.has_value()) << s->Capture().Dump();
  EXPECT_NE(*code, 0);
  EXPECT_FALSE(s->Stderr().empty());
  Screen sc = s->Capture();
  EXPECT_EQ(sc.Trimmed(1), "before zeltran") << sc.Dump();
  for (int r = 2; r <= 25; ++r) EXPECT_TRUE(sc.RowBlank(r)) << "row " << r << sc.Dump();
  EXPECT_EQ(s->PaneFormat("#{mouse_any_flag}"), "0");
}

struct InfoOption {
  const char* name;
  const char* option;
  const char* mentions;
};

void PrintTo(const InfoOption& c, std::ostream* os) { *os << c.option << " mentions " << c.mentions; }

class InfoE2E : public ZeltranE2E, public ::testing::WithParamInterface<InfoOption> {};

TEST_P(InfoE2E, PrintsAndEndsWithZeroWithoutATerminal) {
  DirectRun r = RunDirect({GetParam().option}, work_);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find(GetParam().mentions), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "escape sequences in the output";
}

INSTANTIATE_TEST_SUITE_P(, InfoE2E,
                         ::testing::Values(InfoOption{"Help", "--help", "/1"},
                                           InfoOption{"Version", "--version", ZELTRAN_VERSION},
                                           InfoOption{"VersionLicence", "--version", "GPL-3.0-or-later"}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
