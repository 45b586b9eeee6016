// SPDX-License-Identifier: GPL-3.0-or-later
// Notices in the 42-column command pane, whichever part of the program
// writes them: broken at spaces, so that no word is cut at the pane's edge.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/settings.h"
#include "core/text_blocks.h"
#include "morse/tone_output.h"
#include "platform/files.h"
#include "program_fixture.h"
#include "screen/screen.h"
#include "serial/serial_port.h"
#include "training/random_groups.h"

namespace sim = plat::sim;
namespace fs = std::filesystem;

namespace {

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

// The rows from the one that starts with `first` up to the first blank one,
// joined by single spaces: the text as the user reads it.
std::string TextFrom(const std::vector<std::string>& rows, const std::string& first, int* lines) {
  std::string text;
  *lines = 0;
  bool in = false;
  for (const std::string& r : rows) {
    if (!in && r.rfind(first, 0) != 0) continue;
    if (in && r.empty()) break;
    in = true;
    ++*lines;
    text += (text.empty() ? "" : " ") + r;
  }
  return text;
}

// A catalogue of the seventy messages and the later texts up to the run
// log's first notice, which is given a translation longer than a line.
const std::string kLongRunLogNotice =
    "Lauf nicht protokolliert: seine Datei ist ein symbolischer Verweis, es wird nichts geschrieben.";

std::string CatalogueWithTheLongNotice() {
  std::string s = TaggedCatalogue();
  for (int n = kMessageCount + 1; n < text_block::kNotices; ++n) s += "<" + std::to_string(n) + ">\r\n";
  return s + kLongRunLogNotice + "\r\n";
}

struct PaneNotice {
  const char* name;
  std::string text;  // as the user is to read it
  int lines;         // the rows it takes
  // Writes it; the scratch folder given.
  std::function<void(const fs::path&)> write;
};

void PrintTo(const PaneNotice& c, std::ostream* os) { *os << c.name; }

class PaneNotices : public ScratchFolder, public ::testing::WithParamInterface<PaneNotice> {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    plat::SetTempFolder(dir_.string() + "/");
    ASSERT_EQ(ParseCatalogue(CatalogueWithTheLongNotice()).error, 0);
    Settings = SettingsState{};
    InitMorseEngine();
    ResetScreenState();
    SelectColourScheme();
    DrawMainScreen();  // the command pane is current
  }
  void TearDown() override {
    plat::SetTempFolder("");
    ScratchFolder::TearDown();
  }
};

TEST_P(PaneNotices, AreBrokenAtWords) {
  const PaneNotice& c = GetParam();
  c.write(dir_);
  const std::vector<std::string> rows = PaneRows();
  int lines = 0;
  // Joined by one space per line break, the rows give the text back: no
  // word was cut, and none was run into the next.
  EXPECT_EQ(TextFrom(rows, c.text.substr(0, 10), &lines), c.text) << ::testing::PrintToString(rows);
  EXPECT_EQ(lines, c.lines);
  for (const std::string& r : rows) EXPECT_LT(r.size(), 42u) << r;
}

INSTANTIATE_TEST_SUITE_P(
    , PaneNotices,
    ::testing::Values(
        // The notices of the serial driver, the controller and the keyer.
        PaneNotice{"SerialAndKeyer",
                   "The keyer does not answer: sending stopped after the space; device 1 is used.", 3,
                   [](const fs::path&) {
                     SerialNotice("The keyer does not answer: sending stopped after the space; device 1 is used.");
                   }},
        // A run whose log is put in the way, told in a catalogue's words.
        PaneNotice{"RunLogInTranslation", kLongRunLogNotice, 3,
                   [](const fs::path& dir) {
                     fs::create_symlink(dir / "elsewhere", dir / "zeltran.$$$");
                     sim::KeyAt(50, 'x');  // stops the run in its first V
                     RandomGroupRun();
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
