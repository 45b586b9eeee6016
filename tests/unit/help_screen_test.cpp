// SPDX-License-Identifier: GPL-3.0-or-later
// The help screen (F1), the idle screen (End and the idle timeout) and the
// print of the top of the screen (F4) on the simulated PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/help_screen.h"
#include "core/catalogue.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/scan_codes.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_printer.h"
#include "platform/video.h"
#include "program_fixture.h"
#include "screen/pointer.h"
#include "screen/screen.h"

namespace sim = plat::sim;

namespace {

using scan::kF1;
using scan::kF4;
using scan::kF10;
using scan::kAltX;

std::int64_t NowMs() { return sim::NowUs() / 1000; }

std::vector<std::uint8_t> Video() {
  const std::uint8_t* v = plat::ActiveVideo();
  return std::vector<std::uint8_t>(v, v + plat::kVideoBytes);
}

std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// Everything a full-screen display must give back: all 8192 cells, the
// pane state, the console's window, cursor and colours, and where the
// hardware cursor stands.
struct Snapshot {
  std::vector<std::uint8_t> video;
  PaneStateRecord pane;
  plat::ConsoleState console;
  int biosRow, biosCol;
};

Snapshot Take() {
  Snapshot s{Video(), PaneState, plat::GetConsoleState(), 0, 0};
  plat::BiosCursor(s.biosRow, s.biosCol);
  return s;
}

void ExpectSame(const Snapshot& before, const Snapshot& after) {
  EXPECT_TRUE(before.video == after.video) << "video memory differs";
  const plat::ConsoleState &b = before.console, &a = after.console;
  // The current pane stays current; its remembered cursor is where its
  // cursor stood (filed on the way out), the other pane's is unchanged.
  bool send = before.pane.sendPaneCurrent;
  EXPECT_EQ(send, after.pane.sendPaneCurrent);
  const PanePosition& other = send ? before.pane.commandCursor : before.pane.sendCursor;
  const PanePosition& otherAfter = send ? after.pane.commandCursor : after.pane.sendCursor;
  const PanePosition& current = send ? after.pane.sendCursor : after.pane.commandCursor;
  EXPECT_EQ((std::pair<int, int>{other.col, other.row}), (std::pair<int, int>{otherAfter.col, otherAfter.row}));
  EXPECT_EQ((std::pair<int, int>{b.curX, b.curY}), (std::pair<int, int>{current.col, current.row}));
  EXPECT_EQ((std::vector<int>{b.x1, b.y1, b.x2, b.y2, b.curX, b.curY, b.attr}),
            (std::vector<int>{a.x1, a.y1, a.x2, a.y2, a.curX, a.curY, a.attr}));
  EXPECT_EQ(before.biosRow, after.biosRow);
  EXPECT_EQ(before.biosCol, after.biosCol);
}

// The main screen with text in both panes, a pattern in the 6192 cells
// beyond the visible screen (cell 8191 holds 'Z' on 5Ah), and the chosen
// pane current with its cursor somewhere inside.
class FullScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(3, false); }

  void Prepare(int mode, bool sendPane) {
    sim::Reset();
    sim::ResetPrinter();
    ASSERT_EQ(ParseCatalogue(TaggedCatalogue()).error, 0);
    Settings = SettingsState{};
    plat::SetVideoMode(mode);
    ResetScreenState();
    SelectColourScheme();
    PointerEnabled = true;
    DrawMainScreen();
    DrawStatusPanel();
    plat::Write("first command line");
    plat::WriteLn();
    plat::Write("second");
    EnterSendPane();
    plat::Write("abcde fghij klmno ");
    if (!sendPane) EnterCommandPane();
    std::uint8_t* v = plat::ActiveVideo();
    for (int cell = plat::kScreenCells; cell < plat::kVideoCells; ++cell) {
      v[2 * cell] = static_cast<std::uint8_t>('A' + cell % 26);
      v[2 * cell + 1] = static_cast<std::uint8_t>(cell * 7);
    }
    v[2 * 8191] = 'Z';
    v[2 * 8191 + 1] = 0x5A;
  }
};

// ---- help screen -------------------------------------------------------------

struct HelpCase {
  int mode;
  bool sendPane;
  std::uint8_t frameAttr, paneAttr;
};

TEST_F(FullScreenTest, HelpScreenShowsMessages23To41AndGivesTheScreenBack) {
  for (HelpCase c : {HelpCase{3, false, 0x6E, 0x0F}, HelpCase{3, true, 0x6E, 0x0F},
                     HelpCase{7, false, 0x70, 0x07}, HelpCase{2, true, 0x7F, 0x0F}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.sendPane ? ", send pane" : ", command pane"));
    Prepare(c.mode, c.sendPane);
    Snapshot before = Take();
    std::vector<std::string> rows;
    std::vector<int> wrongAttrs;
    int biosRow = -1, biosCol = -1, idles = 0;
    bool pointerShown = true;
    sim::OnIdle([&] {
      if (idles++ > 0) return false;
      for (int r = 1; r <= 25; ++r) rows.push_back(sim::ScreenRow(r));
      for (int r = 1; r <= 25; ++r)
        for (int col = 1; col <= 80; ++col)
          if (sim::AttrAt(col, r) != c.frameAttr) wrongAttrs.push_back((r - 1) * 80 + col - 1);
      plat::BiosCursor(biosRow, biosCol);
      pointerShown = plat::MouseVisible();
      // Closed by an ordinary key with an extended one behind it: all go.
      sim::Type("q");
      sim::Extended(kF10);
      return true;
    });
    ShowHelpScreen();

    ASSERT_EQ(rows.size(), 25u);
    std::vector<std::string> expected(25, std::string(80, ' '));
    for (int m = 23; m <= 29; ++m) expected[m - 22] = Padded("<" + std::to_string(m) + ">");
    for (int m = 30; m <= 40; ++m) expected[m - 21] = Padded("<" + std::to_string(m) + ">");
    expected[21] = Padded("<41>");
    // The free row below names the second page.
    expected[23] = Padded("  PgDn: the learner's keys (Alt-C, Alt-P, Alt-O, Alt-U), prompts and the rest.");
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(wrongAttrs.empty()) << "first cell not in frame colours: " << wrongAttrs.front();
    EXPECT_EQ(biosRow, 25);  // parked below the screen
    EXPECT_EQ(biosCol, 0);
    EXPECT_FALSE(pointerShown);

    EXPECT_FALSE(plat::KeyPressed()) << "the closing keys are discarded, both bytes of F10";
    ExpectSame(before, Take());
    EXPECT_EQ(plat::TextAttr(), c.paneAttr);
    EXPECT_TRUE(plat::MouseVisible());
  }
}

// PgDn turns to the second page, PgUp back; the next key closes the help
// and the screen comes back whole.  With the shipped catalogue the two
// pages name every key the program answers.
TEST_F(FullScreenTest, TheSecondPageNamesTheRestOfTheKeys) {
  std::ifstream f(std::string(ZELTRAN_SOURCE_DIR) + "/data/ZELTRAN.ZLT", std::ios::binary);
  ASSERT_EQ(ParseCatalogue(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())).error, 0);
  Snapshot before = Take();
  std::vector<std::string> pages(3);
  std::size_t page = 0;
  sim::OnIdle([&] {
    if (page >= pages.size()) return false;
    for (int r = 1; r <= 25; ++r) pages[page] += sim::ScreenRow(r) + "\n";
    static constexpr std::uint8_t kTurns[] = {scan::kPgDn, scan::kPgUp, scan::kF10};
    sim::Extended(kTurns[page++]);
    return true;
  });
  ShowHelpScreen();
  ASSERT_EQ(page, 3u);
  EXPECT_EQ(pages[0], pages[2]) << "PgUp gives the first page back";
  EXPECT_NE(pages[0], pages[1]);
  EXPECT_NE(pages[1].find("Alt-C     check your copy"), std::string::npos) << pages[1];
  EXPECT_FALSE(plat::KeyPressed());
  ExpectSame(before, Take());
  const std::string both = pages[0] + pages[1];
  for (const char* key : {"Alt-R", "Alt-S", "Alt-D", "Alt-H", "Alt-K", "Alt-L", "Alt-X", "F1 ", "F2 ", "F3 ",
                          "F4 ", "F5 ", "F6 ", "F7 ", "F8 ", "F9 ", "F10", "Home", "Down/Up", "PgDn/PgUp",
                          "Left/Right", "End", "Shift-F10", "Ctrl-F6", "Ctrl-F9", "Ctrl-F10", "Alt-F1 ", "Alt-F2 ",
                          "Alt-F6", "Alt-F7", "Alt-F9", "Alt-F10", "Ctrl-Left/Right", "Alt-0", "Alt-C", "Alt-P",
                          "Alt-O", "Alt-U", "Ctrl-C", "Esc", "Alt-G", "Alt-B", "Alt-W", "Alt-Q"}) {
    EXPECT_NE(both.find(key), std::string::npos) << key;
  }
}

TEST_F(FullScreenTest, LongHelpMessageWrapsAndPushesTheRestDown) {
  MessageCatalogue[25] = std::string(100, 'x');
  std::vector<std::string> rows;
  sim::OnIdle([&] {
    if (!rows.empty()) return false;
    for (int r = 1; r <= 25; ++r) rows.push_back(sim::ScreenRow(r));
    sim::Type(" ");
    return true;
  });
  ShowHelpScreen();
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], std::string(80, ' '));
  EXPECT_EQ(rows[1], Padded("<23>"));
  EXPECT_EQ(rows[2], Padded("<24>"));
  EXPECT_EQ(rows[3], std::string(80, 'x'));
  EXPECT_EQ(rows[4], Padded(std::string(20, 'x')));
  EXPECT_EQ(rows[5], Padded("<26>"));
  EXPECT_EQ(rows[8], Padded("<29>"));
  EXPECT_EQ(rows[9], std::string(80, ' '));
  EXPECT_EQ(rows[10], Padded("<30>"));
  EXPECT_EQ(rows[20], Padded("<40>"));
  EXPECT_EQ(rows[21], std::string(80, ' '));
  EXPECT_EQ(rows[22], Padded("<41>"));
}

TEST_F(FullScreenTest, HelpScreenOpenedByAHeldClickAndClosedByAClick) {
  // The click that opened it is still held: the help waits for its release
  // before drawing, then a click closes it and its release is awaited.
  Snapshot before = Take();
  sim::MouseAt(0, 1, 10, 13);
  sim::MouseAt(90, 0, 10, 13);
  std::int64_t shownAt = -1, clickAt = -1;
  std::string row2;
  sim::OnIdle([&] {
    if (shownAt >= 0) return false;
    shownAt = NowMs();
    row2 = sim::ScreenRow(2);
    clickAt = NowMs() + 10;
    sim::MouseAt(clickAt, 1, 40, 12);
    sim::MouseAt(clickAt + 80, 0, 40, 12);
    return true;
  });
  ShowHelpScreen();
  EXPECT_GE(shownAt, 90);
  EXPECT_EQ(row2, Padded("<23>"));
  ASSERT_GE(clickAt, 0);
  EXPECT_GE(NowMs(), clickAt + 80);
  EXPECT_EQ(ButtonsPressed(), 0);
  ExpectSame(before, Take());
  EXPECT_TRUE(plat::MouseVisible());
}

// ---- idle screen -----------------------------------------------------------------

TEST_F(FullScreenTest, IdleScreenWritesOnlyDotsAndBlanksIntoCharacterBytes) {
  // Mode 7 shows segment B000h: the idle screen writes there.
  for (auto [mode, sendPane] : {std::pair{3, false}, std::pair{3, true}, std::pair{7, false}}) {
    SCOPED_TRACE("mode " + std::to_string(mode) + (sendPane ? ", send pane" : ", command pane"));
    Prepare(mode, sendPane);
    Snapshot before = Take();
    std::vector<std::uint8_t> during;
    int idles = 0, biosRow = -1, biosCol = -1;
    bool pointerShown = true;
    sim::OnIdle([&] {
      if (++idles < 50) return true;  // let it run for a while
      if (idles > 50) return false;
      during = Video();
      plat::BiosCursor(biosRow, biosCol);
      pointerShown = plat::MouseVisible();
      sim::Type("q");
      sim::Extended(kF1);
      return true;
    });
    RunIdleScreen();
    ASSERT_EQ(during.size(), before.video.size());

    int attrChanged = 0, otherChars = 0, dots = 0, blanksMade = 0, visibleChanged = 0,
        offScreenChanged = 0;
    for (int cell = 0; cell < plat::kVideoCells; ++cell) {
      std::uint8_t was = before.video[2 * cell], now = during[2 * cell];
      if (during[2 * cell + 1] != before.video[2 * cell + 1]) ++attrChanged;
      if (now == was) continue;
      if (now == '.') ++dots;
      else if (now == ' ') ++blanksMade;
      else ++otherChars;
      (cell < plat::kScreenCells ? visibleChanged : offScreenChanged)++;
    }
    EXPECT_EQ(attrChanged, 0);
    EXPECT_EQ(otherChars, 0);
    EXPECT_GT(dots, 0);
    EXPECT_GT(blanksMade, dots);
    EXPECT_GT(visibleChanged, 0);
    // 400 repetitions write about five times into every cell: nearly all of
    // the patterned cells beyond the screen have changed, the last included
    // region, but never cell 8191.
    EXPECT_GT(offScreenChanged, 6000);
    int lastChanged = 0;
    for (int cell = 8100; cell <= 8190; ++cell) lastChanged += during[2 * cell] != before.video[2 * cell];
    EXPECT_GT(lastChanged, 80);
    EXPECT_EQ(during[2 * 8191], 'Z');
    EXPECT_EQ(during[2 * 8191 + 1], 0x5A);
    EXPECT_EQ(biosRow, 25);
    EXPECT_EQ(biosCol, 0);
    EXPECT_FALSE(pointerShown);

    EXPECT_FALSE(plat::KeyPressed()) << "the ending keys are discarded";
    ExpectSame(before, Take());
    EXPECT_TRUE(plat::MouseVisible());
  }
}

TEST_F(FullScreenTest, IdleScreenIsPacedAndEndsAtOnceOnAKey) {
  // About 400 repetitions a second: a second of idle screen is about 50
  // pauses, and the key ends it without another pause.
  std::int64_t start = NowMs(), keyAt = -1;
  int waitsAtKey = -1;
  sim::OnIdle([&] {
    if (keyAt >= 0) return false;
    if (NowMs() - start < 1000) return true;
    keyAt = NowMs();
    waitsAtKey = sim::WaitCount();
    sim::Extended(kF10);
    return true;
  });
  RunIdleScreen();
  EXPECT_GE(keyAt - start, 1000);
  EXPECT_EQ(NowMs(), keyAt);
  EXPECT_EQ(sim::WaitCount(), waitsAtKey);
  EXPECT_GE(waitsAtKey, 40);
  EXPECT_LE(waitsAtKey, 60);
}

TEST_F(FullScreenTest, IdleScreenWaitsForTheStartingClickToBeReleasedAndEndsOnAClick) {
  Snapshot before = Take();
  sim::MouseAt(0, 1, 79, 0);  // End chosen by a click, still held
  sim::MouseAt(90, 0, 79, 0);
  std::int64_t firstPause = -1, clickAt = -1;
  bool dissolving = false;
  sim::OnIdle([&] {
    if (firstPause >= 0) return false;
    firstPause = NowMs();
    dissolving = Video() != before.video;
    clickAt = NowMs();
    sim::MouseAt(clickAt, 2, 5, 5);
    sim::MouseAt(clickAt + 80, 0, 5, 5);
    return true;
  });
  RunIdleScreen();
  EXPECT_GE(firstPause, 90);
  EXPECT_TRUE(dissolving);
  ASSERT_GE(clickAt, 0);
  EXPECT_GE(NowMs(), clickAt + 80) << "the ending click's release is awaited";
  EXPECT_EQ(ButtonsPressed(), 0);
  ExpectSame(before, Take());
  EXPECT_TRUE(plat::MouseVisible());
}

// ---- print -------------------------------------------------------------------

// Fills rows 1-13 with every byte value (block and shade graphics, CR, LF,
// NUL among them) on changing attributes, and the rows below with 'y'; the
// bytes a print of it must send.
std::string FillForPrint() {
  std::uint8_t* v = plat::ActiveVideo();
  for (int cell = 0; cell < plat::kScreenCells; ++cell) {
    v[2 * cell] = cell < 13 * 80 ? static_cast<std::uint8_t>(cell * 37 + 11) : 'y';
    v[2 * cell + 1] = static_cast<std::uint8_t>(cell);
  }
  const std::uint8_t graphics[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0x0D, 0x0A, 0x00, 0x1A};
  for (int i = 0; i < 10; ++i) v[2 * (80 + i)] = graphics[i];  // row 2, columns 1-10
  std::string out;
  for (int row = 0; row < 13; ++row) {
    for (int col = 0; col < 80; ++col) out.push_back(static_cast<char>(v[2 * (row * 80 + col)]));
    out += "\r\n";
  }
  return out;
}

TEST_F(FullScreenTest, PrintSendsTheCharacterBytesOfRows1To13EachWithCrLf) {
  for (int mode : {3, 7}) {  // mode 7 prints from segment B000h
    SCOPED_TRACE("mode " + std::to_string(mode));
    Prepare(mode, false);
    OpenPrinterDevice();
    std::string expected = FillForPrint();
    ASSERT_EQ(expected.size(), 1066u);
    EXPECT_EQ(expected.substr(82, 10), std::string("\xB0\xB1\xB2\xDB\xDC\xDF\r\n\0\x1A", 10));
    Snapshot before = Take();
    std::int64_t t = sim::NowUs();
    PrintScreenTop();
    EXPECT_EQ(sim::PrinterBytes(), expected);
    EXPECT_EQ(sim::NowUs(), t);
    ExpectSame(before, Take());
    PrintScreenTop();
    EXPECT_EQ(sim::PrinterBytes(), expected + expected);
  }
}

TEST_F(FullScreenTest, AFailingPrinterStopsThePrintAndTheNextPrintTriesAgain) {
  // The printer takes `limit` bytes, then refuses: the write that failed is
  // the last to reach it in this print.  82 bytes (a row and its CR LF) per
  // write.
  for (long limit : {0L, 50L, 82L, 500L, 1065L}) {
    SCOPED_TRACE("printer takes " + std::to_string(limit));
    Prepare(3, false);
    OpenPrinterDevice();
    std::string expected = FillForPrint();
    Snapshot before = Take();
    std::int64_t t = sim::NowUs();
    sim::SetPrinterAccepts(limit);
    PrintScreenTop();
    EXPECT_EQ(sim::PrinterBytes(), expected.substr(0, static_cast<std::size_t>(limit)));
    EXPECT_EQ(sim::PrinterWriteCalls(), limit / 82 + 1);
    EXPECT_EQ(sim::NowUs(), t);
    ExpectSame(before, Take());

    // Still refusing: the next print tries from the start, and fails again.
    PrintScreenTop();
    EXPECT_EQ(sim::PrinterWriteCalls(), limit / 82 + 2);
    // Taking data again: a whole print.
    sim::SetPrinterAccepts(-1);
    PrintScreenTop();
    EXPECT_EQ(sim::PrinterBytes(), expected.substr(0, static_cast<std::size_t>(limit)) + expected);
  }
}

TEST_F(FullScreenTest, NoPrinterAtStartUpMakesEveryPrintDoNothing) {
  sim::SetPrinterPresent(false);
  OpenPrinterDevice();
  FillForPrint();
  Snapshot before = Take();
  std::int64_t t = sim::NowUs();
  PrintScreenTop();
  PrintScreenTop();
  EXPECT_EQ(sim::PrinterWriteCalls(), 0);
  EXPECT_EQ(sim::PrinterBytes(), "");
  EXPECT_EQ(sim::NowUs(), t);
  ExpectSame(before, Take());
}

// ---- whole program -----------------------------------------------------------------

int PromptLines() {
  int n = 0;
  for (int row = 15; row <= 24; ++row)
    if (sim::CharAt(3, row) == ':') ++n;
  return n;
}

std::vector<std::string> TopRows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= 13; ++r) rows.push_back(sim::ScreenRow(r));
  return rows;
}

// The cells beyond the visible screen, characters and attributes.
std::vector<std::uint8_t> OffScreen() {
  std::vector<std::uint8_t> v = Video();
  return std::vector<std::uint8_t>(v.begin() + 2 * plat::kScreenCells, v.end());
}

class HelpIdlePrintProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    sim::ResetPrinter();
  }
};

TEST_F(HelpIdlePrintProgramTest, F1ShowsTheHelpAndItsClosingKeyRunsNothing) {
  std::string helpRow2, helpRow22;
  std::vector<std::string> top;
  int promptsAfter = -1;
  bool reached = false;
  Steps({[] { sim::Type("x"); },
         [&] {
           top = TopRows();
           sim::Extended(kF1);
         },
         [&] {
           helpRow2 = Row(2);
           helpRow22 = Row(22);
           sim::Extended(kF10);  // closes the help; must not end the program
         },
         [&] {
           reached = true;
           promptsAfter = PromptLines();
           EXPECT_EQ(TopRows(), top);
           sim::Extended(kAltX);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(helpRow2, Padded("<23>"));
  EXPECT_EQ(helpRow22, Padded("<41>"));
  EXPECT_TRUE(reached);
  EXPECT_EQ(promptsAfter, 2);
}

TEST_F(HelpIdlePrintProgramTest, AClickOnTheTopLeftCornerClosesTheHelpWithoutEndingTheProgram) {
  std::string helpRow2;
  bool reached = false;
  Steps({[] { sim::Type("x"); },
         [] { sim::Click(30, 13); },  // the frame row between the panes: help
         [&] {
           helpRow2 = Row(2);
           sim::Mouse(1, 0, 0);  // on the main screen this corner is F10
           sim::MouseAt(NowMs() + 80, 0, 0, 0);
         },
         [&] {
           reached = true;
           sim::Extended(kAltX);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(helpRow2, Padded("<23>"));
  EXPECT_TRUE(reached);
}

TEST_F(HelpIdlePrintProgramTest, TheIdleScreenRuns45SecondsAfterThePromptAndGivesTheScreenBack) {
  std::int64_t prompt = -1, idleAt = -1;
  bool pointerShown = true;
  std::vector<std::string> top;
  std::vector<std::uint8_t> offScreen;
  int promptsAfter = -1;
  Steps({[] { sim::Type("x"); },
         [&] {
           prompt = NowMs();
           top = TopRows();  // nothing scripted: the wait runs out
           offScreen = OffScreen();
         },
         [&] {  // inside the idle screen
           idleAt = NowMs();
           pointerShown = plat::MouseVisible();
           sim::Extended(kF10);  // ends the idle screen only
         },
         [&] {
           promptsAfter = PromptLines();
           EXPECT_EQ(TopRows(), top);
           EXPECT_TRUE(OffScreen() == offScreen);
           EXPECT_TRUE(plat::MouseVisible());
           sim::Extended(kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(idleAt - prompt, 45000 - 1000);
  EXPECT_LE(idleAt - prompt, 45000 + 100);
  EXPECT_FALSE(pointerShown);
  EXPECT_EQ(promptsAfter, 2);
}

TEST_F(HelpIdlePrintProgramTest, EndClickedOnTheTopRightCornerStartsTheIdleScreenAfterRelease) {
  std::int64_t pressAt = -1, idleAt = -1;
  std::vector<std::string> top;
  std::vector<std::uint8_t> video;
  bool dissolving = false, reached = false;
  Steps({[] { sim::Type("x"); },
         [&] {
           top = TopRows();
           video = Video();
           pressAt = NowMs();
           sim::Mouse(1, 79, 0);
           sim::MouseAt(pressAt + 90, 0, 79, 0);
         },
         [&] {
           idleAt = NowMs();
           dissolving = Video() != video;
           sim::Type("k");
         },
         [&] {
           reached = true;
           EXPECT_EQ(TopRows(), top);
           sim::Extended(kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(idleAt - pressAt, 90);
  EXPECT_TRUE(dissolving);
  EXPECT_TRUE(reached);
}

TEST_F(HelpIdlePrintProgramTest, F4PrintsTheTopOfTheScreenOnThePrinterOpenedAtStartUp) {
  std::string expected;
  bool openDuringRun = false;
  Steps({[] { sim::Type("x"); },
         [&] {
           for (const std::string& r : TopRows()) expected += r + "\r\n";
           sim::Extended(kF4);
         },
         [&] {
           openDuringRun = sim::PrinterIsOpen();
           sim::Extended(kF10);
         }});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(sim::PrinterBytes(), expected);
  EXPECT_EQ(sim::PrinterBytes().substr(0, 17), "         Zeltran ");
  EXPECT_TRUE(openDuringRun);
  EXPECT_EQ(sim::PrinterOpenCount(), 1);
  EXPECT_FALSE(sim::PrinterIsOpen()) << "closed at the end";
}

TEST_F(HelpIdlePrintProgramTest, ThePrinterIsOpenedAmongTheStartStepsAndClosedOnCtrlBreak) {
  // Opened before the catalogue is read: a missing catalogue still finds it
  // opened.
  std::filesystem::remove(dir_ / "ZELTRAN.ZLT");
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(sim::PrinterOpenCount(), 1);

  sim::Reset();
  sim::ResetPrinter();
  WriteFileBytes(dir_ / "ZELTRAN.ZLT", TaggedCatalogue());
  Steps({[] { sim::Type("x"); }, [] { sim::BreakAt(NowMs()); }});
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(sim::PrinterOpenCount(), 1);
  EXPECT_FALSE(sim::PrinterIsOpen());
}

}  // namespace
