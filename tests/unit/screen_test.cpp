// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "core/catalogue.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/mouse.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "program_fixture.h"
#include "screen/pointer.h"
#include "screen/screen.h"

namespace sim = plat::sim;

namespace {

// Exercises the screen module on the simulated PC: its colour schemes, panes, screen copy, status
// panel, palette and logo. A test starts with the main screen freshly drawn and the command pane
// current, then calls the screen functions and reads back simulated cells, attributes, palette
// registers or the module's global state. That global state outlives a test, so the setup puts it
// back before drawing. Catalogue, settings and colours must be in place before the main screen is
// drawn from them.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    ResetScreenState();
    SelectColourScheme();
    PointerEnabled = true;
    DrawMainScreen();
  }
  // Counts from 1 within the current window, so (1,1) is a pane's top-left; `sim::CharAt` takes
  // columns and rows of the whole screen.
  static std::pair<int, int> Cursor() { return {plat::WhereX(), plat::WhereY()}; }
};

TEST_F(ScreenTest, MainScreenLayoutAndColours) {
  std::string title = sim::ScreenRow(1);
  EXPECT_EQ(title.substr(0, 17), "         Zeltran ");
  // Frame cells keep the frame colours (brown background, yellow text);
  // the cleared pane areas have the pane colours.
  const std::pair<int, int> frame[] = {{1, 1}, {1, 2}, {80, 2}, {40, 14}, {50, 16}, {51, 16}, {1, 25}};
  for (auto [c, r] : frame) EXPECT_EQ(sim::AttrAt(c, r), 0x6E) << c << "," << r;
  // Opposite corners of the three areas: send (2-79, rows 2-13), command (2-49, rows 15-24) and
  // status (52-79, rows 15-24). Text starts further in, at column 3 or 54.
  const std::pair<int, int> pane[] = {{2, 2}, {79, 13}, {2, 15}, {49, 24}, {52, 15}, {79, 24}};
  for (auto [c, r] : pane) EXPECT_EQ(sim::AttrAt(c, r), 0x0F) << c << "," << r;
  // The command pane is current, at its top-left.
  plat::Write("x");
  EXPECT_EQ(sim::CharAt(3, 15), 'x');
  EXPECT_TRUE(plat::MouseVisible());
}

TEST_F(ScreenTest, ColourSchemesByMode) {
  struct Case {
    int mode, fb, ft, pb, pt;
  };
  // An attribute is background * 16 + text, so mode 3 gives 6 * 16 + 14 = 0x6E for the frame and
  // 0x0F for the panes.
  for (Case c : {Case{2, 7, 15, 0, 15}, Case{3, 6, 14, 0, 15}, Case{7, 7, 0, 0, 7}}) {
    plat::SetVideoMode(c.mode);
    // None of these four values is expected in its field below, so a field left unset shows up as
    // a failure.
    ScreenColours = ScreenColourScheme{1, 2, 3, 4};
    SelectColourScheme();
    EXPECT_EQ(ScreenColours.frameBackground, c.fb) << c.mode;
    EXPECT_EQ(ScreenColours.frameText, c.ft) << c.mode;
    EXPECT_EQ(ScreenColours.paneBackground, c.pb) << c.mode;
    EXPECT_EQ(ScreenColours.paneText, c.pt) << c.mode;
  }
  plat::SetVideoMode(1);
  ScreenColours = ScreenColourScheme{1, 2, 3, 4};
  SelectColourScheme();
  EXPECT_EQ(ScreenColours.frameBackground, 1);  // other modes set nothing
}

TEST_F(ScreenTest, PanesRememberTheirCursors) {
  plat::Write("cmd");
  EnterSendPane();
  EXPECT_EQ(Cursor(), std::make_pair(1, 1));
  plat::Write("sent");
  EXPECT_EQ(sim::CharAt(3, 2), 's');
  EnterCommandPane();
  EXPECT_EQ(Cursor(), std::make_pair(4, 1));
  EnterSendPane();
  EXPECT_EQ(Cursor(), std::make_pair(5, 1));
  // "cmd" moved the cursor from column 1 to 4, and re-entering the send pane filed it again
  // unchanged.
  EXPECT_EQ(PaneState.commandCursor.col, 4);
}

TEST_F(ScreenTest, EnterSendPaneFromTheSendPaneFilesItsCursorAsTheCommandCursor) {
  EnterSendPane();
  plat::Write("abcdef");
  EnterSendPane();
  // Six characters from column 1 leave the send cursor at 7. EnterSendPane files the cursor it
  // finds as the command cursor, even when the send pane is already current.
  EXPECT_EQ(PaneState.commandCursor.col, 7);
  EXPECT_EQ(PaneState.commandCursor.row, 1);
  EnterCommandPane();
  EXPECT_EQ(Cursor(), std::make_pair(7, 1));
}

TEST_F(ScreenTest, EnterStatusPaneAndReturnToPane) {
  EnterSendPane();
  plat::Write("ab");
  EnterStatusPane();
  EXPECT_EQ(PaneState.sendCursor.col, 3);
  // The status pane is a detour: this flag keeps the pane to go back to, and ReturnToPane resumes
  // at its filed cursor. Pane column 3 is screen column 3 + 3 - 1 = 5.
  EXPECT_TRUE(PaneState.sendPaneCurrent);
  plat::Write("S");
  EXPECT_EQ(sim::CharAt(54, 15), 'S');
  ReturnToPane();
  plat::Write("c");
  EXPECT_EQ(sim::CharAt(5, 2), 'c');
}

TEST_F(ScreenTest, SaveAndRestoreScreenCoverAllCellsAndReturnToThePane) {
  EnterSendPane();
  plat::Write("kept");
  std::uint8_t* video = plat::VideoSegment(plat::kColourSegment);
  // Cells are two bytes, character first, so this is the character of cell 8191; the visible 80 x
  // 25 cells end at byte 3999.
  video[2 * 8191] = 'Z';  // beyond the visible screen: still copied
  SaveScreen();
  // ClrScr clears only the current window, so it is widened to wipe the frame and panes too.
  plat::Window(1, 1, 80, 25);
  plat::ClrScr();
  video[2 * 8191] = 'Y';
  RestoreScreen();
  EXPECT_EQ(video[2 * 8191], 'Z');
  EXPECT_EQ(sim::CharAt(3, 2), 'k');
  plat::Write("!");
  EXPECT_EQ(sim::CharAt(7, 2), '!');
}

TEST_F(ScreenTest, InMode7TheScreenCopyUsesTheMonochromeSegment) {
  plat::SetVideoMode(7);
  std::memset(plat::VideoSegment(plat::kMonoSegment), 'm', plat::kVideoBytes);
  // Different fills show which segment was copied; the colour one must still hold 'c' at the end.
  std::memset(plat::VideoSegment(plat::kColourSegment), 'c', plat::kVideoBytes);
  SaveScreen();
  EXPECT_EQ(ScreenCopy[100], 'm');
  std::memset(plat::VideoSegment(plat::kMonoSegment), 'x', plat::kVideoBytes);
  RestoreScreen();
  EXPECT_EQ(plat::VideoSegment(plat::kMonoSegment)[100], 'm');
  EXPECT_EQ(plat::VideoSegment(plat::kColourSegment)[100], 'c');
}

TEST_F(ScreenTest, StatusPanelWithLongSetsScrollsThePane) {
  // Up to 74 characters fit with the line break; 75 scroll the pane by one
  // line, so the value lines leave the rows the click map expects.
  Settings.characterSet = std::string(74, 'a');
  DrawStatusPanel();
  EXPECT_EQ(sim::ScreenRow(16).substr(53, 8), "<3>60<7>");
  Settings.characterSet = std::string(75, 'a');
  DrawStatusPanel();
  EXPECT_EQ(sim::ScreenRow(15).substr(53, 8), "<3>60<7>");
  Settings.characterSet = std::string(100, 'a');
  DrawStatusPanel();
  // The tone line, normally on row 17, is now on 15: this set scrolls the pane by two lines.
  EXPECT_EQ(sim::ScreenRow(15).substr(53, 8), "<4>600<8");
  // The pane that was current stays current, at its cursor.
  plat::Write("q");
  EXPECT_EQ(sim::CharAt(3, 15), 'q');
}

TEST_F(ScreenTest, RestorePaletteOnlyWhenTextIsHidden) {
  HideBrightText();
  EXPECT_EQ(plat::PaletteRegister(15), 0);
  // RestorePalette acts only while hideText is set, so code turning hiding off must call it before
  // clearing the setting.
  Settings.hideText = false;
  RestorePalette();
  EXPECT_EQ(plat::PaletteRegister(15), 0);
  Settings.hideText = true;
  RestorePalette();
  EXPECT_EQ(plat::PaletteRegister(15), 0xFF);
}

TEST_F(ScreenTest, LogoBandsAndExitScreenRows) {
  // The logo waits for a key, so one is queued beforehand to let the call return.
  sim::Type("x");
  DrawLogoScreen();
  EXPECT_EQ(sim::ScreenRow(1), std::string(80, ' '));
  // 0xDB is the solid block of code page 437 and 0xB0 the light shade; the bands stop at column
  // 79.
  EXPECT_EQ(sim::ScreenRow(5), std::string(79, '\xDB') + " ");
  EXPECT_EQ(sim::ScreenRow(6), std::string(80, ' '));
  EXPECT_EQ(sim::ScreenRow(14), std::string(79, '\xDB') + " ");
  EXPECT_EQ(sim::ScreenRow(17), std::string(79, '\xB0') + " ");
  EXPECT_EQ(sim::AttrAt(1, 2), 0x06);  // brown on black
  int row, col;
  plat::BiosCursor(row, col);
  EXPECT_EQ(row, plat::kScreenRows) << "the cursor shows on the logo";
  DrawExitScreen();
  EXPECT_EQ(sim::ScreenRow(13), std::string(80, ' '));
  EXPECT_EQ(sim::AttrAt(1, 1), 0x07);
}

}  // namespace
