// SPDX-License-Identifier: GPL-3.0-or-later
// The sound output's lines in the command pane: the start-up line, and a
// change of the output during the run shown at the next prompt, each broken
// at spaces so that no word is cut at the pane's edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scan_codes.h"
#include "platform/sim/sim_uart.h"
#include "program_fixture.h"

namespace sim = plat::sim;

namespace {

using scan::kF10;
constexpr std::uint8_t kNothing = 120;  // an extended key that runs no command

// The command pane's rows (columns 3 to 44), trailing blanks taken off.
std::vector<std::string> PaneRows() {
  std::vector<std::string> rows;
  for (int r = 15; r <= 24; ++r) {
    std::string s = sim::ScreenRow(r).substr(2, 42);
    s.erase(s.find_last_not_of(' ') + 1);
    rows.push_back(s);
  }
  return rows;
}

// The rows from the one that starts with `first` up to the first blank one
// or prompt, joined by single spaces: the text as the user reads it.
std::string TextFrom(const std::vector<std::string>& rows, const std::string& first, int* lines) {
  std::string text;
  *lines = 0;
  bool in = false;
  for (const std::string& r : rows) {
    if (!in && r.rfind(first, 0) != 0) continue;
    if (in && (r.empty() || r[0] == ':')) break;
    in = true;
    ++*lines;
    text += (text.empty() ? "" : " ") + r;
  }
  return text;
}

class SoundNoticeTest : public ProgramTest {};

TEST_F(SoundNoticeTest, LinesAreBrokenAtWordsAndTheNoticeComesAtTheNextPrompt) {
  const std::string status =
      "No sound server answered (ZELTRAN_AUDIO=pulse:headphones): Morse is timed but silent.";
  const std::string notice =
      "The sound server has gone (ZELTRAN_AUDIO=pulse): Morse is timed but silent until it is back.";
  sim::SetSoundStatus({plat::SoundEvent::kNoServer, "pulse:headphones", "", "", false});
  std::vector<std::string> atStart, beforeNotice, atNotice, after;
  Steps({[] { sim::Type("x"); },
         [&] {
           atStart = PaneRows();
           beforeNotice = atStart;
           sim::SetSoundNotice({plat::SoundEvent::kServerGone, "pulse", "", "", false});
           sim::Extended(kNothing);
         },
         [&] {
           atNotice = PaneRows();
           sim::Extended(kNothing);
         },
         [&] {
           after = PaneRows();
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);

  struct Case {
    const char* what;
    const std::vector<std::string>* rows;
    const std::string* text;
    const char* first;
    int lines;
  };
  const Case cases[] = {{"start-up line", &atStart, &status, "No sound", 3},
                        {"notice at the next prompt", &atNotice, &notice, "The sound", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int lines = 0;
    // Joined by one space per line break, the rows give the text back: no
    // word was cut, and none was run into the next.
    EXPECT_EQ(TextFrom(*c.rows, c.first, &lines), *c.text) << ::testing::PrintToString(*c.rows);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& r : *c.rows) EXPECT_LT(r.size(), 42u) << r;
  }
  // The notice is followed by the prompt, and it is shown once.
  int lines = 0;
  TextFrom(beforeNotice, "The sound", &lines);
  EXPECT_EQ(lines, 0);
  std::size_t at = 0;
  while (at < atNotice.size() && atNotice[at].rfind("The sound", 0) != 0) ++at;
  ASSERT_LT(at + 3, atNotice.size());
  EXPECT_EQ(atNotice[at + 3], ":");
  int shown = 0;
  for (const std::string& r : after) shown += r.rfind("The sound", 0) == 0;
  EXPECT_EQ(shown, 1) << ::testing::PrintToString(after);
}

}  // namespace

namespace {

// What a serial port's device refused comes at the next prompt the same
// way, once: its line settings, then DTR and RTS, each naming the port,
// its device and the system's reason.
TEST_F(SoundNoticeTest, APortsRefusalsAreToldAtTheNextPromptOnce) {
  std::vector<std::string> atRefusal, after;
  Steps({[] { sim::Type("x"); },
         [&] {
           sim::SerialRefusal({2, false, "/dev/ttyUSB0", "Input/output error"});
           sim::SerialRefusal({2, true, "/dev/ttyUSB0", "Input/output error"});
           sim::Extended(kNothing);
         },
         [&] {
           atRefusal = PaneRows();
           sim::Extended(kNothing);
         },
         [&] {
           after = PaneRows();
           sim::Extended(kF10);
         }});
  ASSERT_EQ(Run(), 0);
  const std::string settings = "COM2 (/dev/ttyUSB0) refused its line settings: Input/output error.";
  const std::string lines = "COM2 (/dev/ttyUSB0) refused to set DTR and RTS: Input/output error.";
  int n = 0;
  EXPECT_EQ(TextFrom(atRefusal, "COM2 (/dev/ttyUSB0) refused its", &n), settings + " " + lines)
      << ::testing::PrintToString(atRefusal);
  EXPECT_EQ(n, 4);
  int shown = 0;
  for (const std::string& r : after) shown += r.rfind("COM2 (/dev/ttyUSB0) refused", 0) == 0;
  EXPECT_EQ(shown, 2) << ::testing::PrintToString(after);
}

}  // namespace
