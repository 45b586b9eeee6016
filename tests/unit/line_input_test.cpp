// SPDX-License-Identifier: GPL-3.0-or-later
// The line input of every prompt: editing within the line, and Escape,
// which leaves a prompt with nothing changed.
#include "platform/line_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/settings.h"
#include "platform/console.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "program_fixture.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

// Keys as a script: "<L>" Left, "<R>" Right, "<H>" Home, "<E>" End, "<D>"
// Delete, "\b" Backspace; anything else typed as it is.
void Script(const std::string& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '<' && i + 2 < keys.size() && keys[i + 2] == '>') {
      switch (keys[i + 1]) {
        case 'L': sim::Extended(scan::kLeft); break;
        case 'R': sim::Extended(scan::kRight); break;
        case 'H': sim::Extended(scan::kHome); break;
        case 'E': sim::Extended(scan::kEnd); break;
        case 'D': sim::Extended(83); break;
      }
      i += 2;
    } else {
      sim::Type(std::string(1, keys[i]));
    }
  }
}

struct EditCase {
  const char* name;
  const char* keys;   // ending in Enter
  const char* line;   // what is read
  int width;          // of the window the line is typed in
  const char* shown;  // its rows, one after another, trailing blanks cut
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class LineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, EditsWithinTheLineAndShowsWhatIsRead) {
  const EditCase& c = GetParam();
  sim::Reset();
  plat::Window(1, 1, c.width, 5);
  plat::ClrScr();
  Script(c.keys);
  EXPECT_EQ(plat::ReadLine(255), c.line);
  std::string shown;
  for (int r = 1; r <= 3; ++r) {
    std::string row = sim::ScreenRow(r).substr(0, static_cast<std::size_t>(c.width));
    row.erase(row.find_last_not_of(' ') + 1);
    shown += row + "|";
  }
  EXPECT_EQ(shown, c.shown);
  // Enter leaves the cursor at the start of the line after the whole entry.
  EXPECT_EQ(plat::WhereX(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditing,
    ::testing::Values(EditCase{"Typed", "abc\r", "abc", 40, "abc|||"},
                      EditCase{"InsertAfterLeft", "abc<L><L>X\r", "aXbc", 40, "aXbc|||"},
                      EditCase{"HomeThenDelete", "abc<H><D>\r", "bc", 40, "bc|||"},
                      EditCase{"HomeRightAndEnd", "abc<H><R>Z<E>!\r", "aZbc!", 40, "aZbc!|||"},
                      EditCase{"BackspaceInTheMiddle", "abcd<L>\b\r", "abd", 40, "abd|||"},
                      EditCase{"LeftStopsAtTheStart", "ab<L><L><L>x\r", "xab", 40, "xab|||"},
                      EditCase{"RightStopsAtTheEnd", "ab<R><R>c\r", "abc", 40, "abc|||"},
                      EditCase{"DeleteAtTheEndDoesNothing", "ab<D>\r", "ab", 40, "ab|||"},
                      // Escape still erases the whole entry of a plain line.
                      EditCase{"EscapeErases", "ab<L>\x1bq\r", "q", 40, "q|||"},
                      // A line wider than its window wraps; editing moves
                      // across the rows.
                      EditCase{"AcrossRows", "abcdefg<H>X<E>Y\r", "XabcdefgY", 4, "Xabc|defg|Y|"},
                      EditCase{"DeleteAcrossRows", "abcdefg<H><R><R><R><D><D>\r", "abcfg", 4, "abcf|g||"}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

TEST(LineCancel, EscapeGivesNothingAndMovesToTheNextLine) {
  sim::Reset();
  plat::Window(1, 1, 40, 5);
  plat::ClrScr();
  Script("ab<L>\x1b");
  EXPECT_EQ(plat::ReadLineOrCancel(255), std::nullopt);
  EXPECT_EQ(plat::WhereX(), 1);
  EXPECT_EQ(plat::WhereY(), 2);
}

// Escape at a prompt of the setting commands or at a file name leaves
// everything as it was; the Enter typed after it at the command prompt is
// an ordinary key and runs nothing.
struct EscapeCase {
  const char* name;
  std::uint8_t key;
  const char* typed;  // before the Escape (answers of earlier prompts included)
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeAtAPrompt : public ProgramTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapeAtAPrompt, LeavesEverythingAsItWas) {
  const EscapeCase& c = GetParam();
  fs::create_directory(dir_ / "GROUPS");
  WriteFileBytes(dir_ / "zeltran.$$$", "abcde ");
  SettingsState before;
  Steps({[] { sim::Type(" "); },
         [&] {
           Settings.cpm = 100;
           Settings.dotMs = DeriveDotMs(100);
           Settings.spacing = 3;
           Settings.toneHz = 700;
           Settings.device = 2;
           Settings.controllerCom = 3;
           before = Settings;
           sim::Extended(c.key);
         },
         [&] { sim::Type(std::string(c.typed) + "\x1b"); },
         [] { sim::Type("\r"); },
         [] { sim::Extended(scan::kF10); }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Settings.cpm, before.cpm);
  EXPECT_EQ(Settings.dotMs, before.dotMs);
  EXPECT_EQ(Settings.spacing, before.spacing);
  EXPECT_EQ(Settings.toneHz, before.toneHz);
  EXPECT_EQ(Settings.device, before.device);
  EXPECT_EQ(Settings.dacPort, before.dacPort);
  EXPECT_EQ(Settings.keyingPort, before.keyingPort);
  EXPECT_EQ(Settings.controllerCom, before.controllerCom);
  EXPECT_FALSE(fs::exists(dir_ / "ZELTRAN.CFG"));
  EXPECT_TRUE(fs::is_empty(dir_ / "GROUPS"));
  EXPECT_TRUE(plat::sim::Tones().empty()) << "nothing sent, no test tone";
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, EscapeAtAPrompt,
    ::testing::Values(EscapeCase{"Speed", scan::kF2, "12"}, EscapeCase{"Tone", scan::kAltF2, "12"},
                      EscapeCase{"Spacing", scan::kAltF1, "12"}, EscapeCase{"Device", scan::kF9, "1"},
                      EscapeCase{"PortsAtTheFirst", scan::kShiftF10, "2"},
                      EscapeCase{"PortsAtTheLast", scan::kShiftF10, "\r\r1"},
                      EscapeCase{"SaveSettings", scan::kAltF10, ""}, EscapeCase{"LoadSettings", scan::kCtrlF10, "x"},
                      EscapeCase{"MakeAGroupFile", scan::kAltF6, "g"},
                      EscapeCase{"MakeAGroupFileAtItsCount", scan::kAltF6, "g\r12"},
                      EscapeCase{"SaveTheRun", scan::kAltS, "g"}, EscapeCase{"PlayAGroupFile", scan::kAltF7, ""}),
    [](const ::testing::TestParamInfo<EscapeCase>& p) { return std::string(p.param.name); });

}  // namespace
